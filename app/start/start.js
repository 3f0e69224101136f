// The start page's side of the program: it fills in the engine's version
// when the program calls showEngine, and sends the button's message through
// the host bridge, which the program shows.
window.vuvStartPage = {
  showEngine(version) {
    document.getElementById("engine-version").textContent = version;
  },
};

document.getElementById("send-message").addEventListener("click", () => {
  const status = document.getElementById("bridge-status");
  const hostObjects = window.chrome && chrome.webview && chrome.webview.hostObjects;
  if (!hostObjects || !hostObjects.bridge) {
    status.textContent = "The host bridge is not available here.";
    return;
  }
  // The program takes messages with this mark for the start page's own.
  hostObjects.bridge.ObjectMessage = "vuv-start-page:Hello from the start page";
  status.textContent = "Sent: look at the window's title.";
});
