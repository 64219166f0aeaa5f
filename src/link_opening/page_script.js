// Added to every page of the main window. A click on a web, mail or phone
// link meant for a new window (target "_blank") is taken from the web view
// and handed to the `open` command, which opens the link with the user's
// default browser, mail client or dialler. Every other click is left alone.
(function () {
  "use strict";

  var PREFIXES = ["http://", "https://", "mailto:", "tel:"];

  function opensOutside(href) {
    for (var i = 0; i < PREFIXES.length; i++) {
      if (href.startsWith(PREFIXES[i])) return true;
    }
    return false;
  }

  function onClick(event) {
    var element = event.target;
    // The nearest link at or above the clicked element, and only that one.
    var link = element instanceof Element ? element.closest("a") : null;
    if (link === null) return;
    // An empty href attribute points back at the page itself: left to the page.
    if (!link.getAttribute("href")) return;
    // `href` is the address as the page resolved it (SVG links carry objects
    // here and are left to the page).
    var href = link.href;
    if (typeof href !== "string" || href === "" || !opensOutside(href)) return;
    if (link.target !== "_blank") return;
    event.preventDefault();
    // The reply is not awaited: a refusal shows only as a rejected promise.
    window.__wshell__.invoke("plugin:shell|open", { path: href });
  }

  function install() {
    if (document.body) document.body.addEventListener("click", onClick);
  }

  if (document.readyState === "complete" || document.readyState === "interactive") {
    install();
  } else {
    window.addEventListener("DOMContentLoaded", install, true);
  }
})();
