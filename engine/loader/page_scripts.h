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

// The binding through which each document reports the pointer's shape.
inline constexpr const char* kCursorBinding = "__vuvEngineCursor";

// Reports the pointer's shape as the pointer moves: the element's cursor
// style, and for "auto" what the browser shows itself: a hand over links, a
// text beam over editable fields and over text. Only changes are reported,
// and every entry into an element, since another frame may have set a shape
// meanwhile.
inline const char* CursorReporterScript() {
  return R"JS((() => {
  const report = globalThis.__vuvEngineCursor;
  if (typeof report !== "function") return;
  const textFields = new Set(["text", "search", "email", "url", "tel", "password", "number"]);
  const overText = (x, y) => {
    const caret = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
    if (!caret || caret.startContainer.nodeType !== Node.TEXT_NODE) return false;
    const range = document.createRange();
    range.selectNodeContents(caret.startContainer);
    for (const box of range.getClientRects()) {
      if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return true;
    }
    return false;
  };
  const shapeAt = (target, x, y) => {
    const element = target instanceof Element ? target : target && target.parentElement;
    if (!element) return "default";
    // "url(hand.png) 4 4, pointer": the keyword at the end is the shape.
    const shape = getComputedStyle(element).cursor.split(",").pop().trim();
    if (shape && shape !== "auto") return shape;
    if (element.closest("a[href], area[href]")) return "pointer";
    if (element.isContentEditable || element instanceof HTMLTextAreaElement ||
        (element instanceof HTMLInputElement && textFields.has(element.type))) return "text";
    return overText(x, y) ? "text" : "default";
  };
  let last = "";
  const update = (event, always) => {
    const shape = shapeAt(event.target, event.clientX, event.clientY);
    if (shape === last && !always) return;
    last = shape;
    report(shape);
  };
  addEventListener("mousemove", (event) => update(event, false), {capture: true, passive: true});
  addEventListener("mouseover", (event) => update(event, true), {capture: true, passive: true});
})();)JS";
}

}  // namespace engine::loader
