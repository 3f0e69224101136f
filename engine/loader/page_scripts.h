#pragma once
// Scripts the engine adds to every document of a page.

namespace engine::loader {

// The binding through which the top document reports its title.
inline constexpr const char* kTitleBinding = "__vuvEngineTitle";

// Reports the top document's title whenever it changes while the page lives;
// the title at load is read by the engine itself.
inline const char* TitleObserverScript() {
  return R"JS((() => {
  if (window.top !== window) return;
  const report = globalThis.__vuvEngineTitle;
  if (typeof report !== "function") return;
  let last = document.title;
  const check = () => {
    const title = document.title;
    if (title !== last) {
      last = title;
      report(title);
    }
  };
  new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true});
})();)JS";
}

}  // namespace engine::loader
