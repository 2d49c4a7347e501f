// Every frame of a live surface: links and sign-in buttons go to the system browser instead of
// navigating inside the card.
(function () {
  'use strict';
  if (window.__varkelNativeEmbedBridge) return;
  window.__varkelNativeEmbedBridge = true;
  var fallbackUrl = __VARKEL_VALUE__;
  var isTop = window.top === window;

  // The top window has the channel; a frame below posts to it.
  function post(value) {
    var text = typeof value === 'string' ? value : JSON.stringify(value);
    try {
      if (isTop && window.ipc && typeof window.ipc.postMessage === 'function') {
        window.ipc.postMessage(text);
        return true;
      }
    } catch (e) {}
    try {
      if (!isTop) {
        window.top.postMessage({ varkelIpc: text }, '*');
        return true;
      }
    } catch (e) {}
    return false;
  }

  function sendUrl(value) {
    var resolved;
    try {
      resolved = new URL(value == null ? '' : String(value), window.location.href);
    } catch (e) {
      return false;
    }
    if (resolved.protocol !== 'http:' && resolved.protocol !== 'https:') return false;
    return post({ type: 'varkel:open-url', url: resolved.href });
  }

  function pathOf(event) {
    return typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
  }
  function firstElement(path) {
    for (var i = 0; i < path.length; i++) if (path[i] && path[i].nodeType === 1) return path[i];
    return null;
  }
  function linkOf(event) {
    var path = pathOf(event);
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && node.tagName === 'A') return node;
    }
    var first = firstElement(path);
    return first && first.closest ? first.closest('a') : null;
  }
  function controlOf(event) {
    var first = firstElement(pathOf(event));
    if (!first) return null;
    var found = first.closest ? first.closest('a,button,[role="link"],[role="button"]') : null;
    return found || first;
  }

  var SIGN_IN = /(^|\s)(sign\s*in|log\s*in|войти|вход)(?=\s|$)/i;
  function labelOf(control, event) {
    var seen = [];
    var parts = [];
    var add = function (node) {
      if (!node || node.nodeType !== 1 || seen.indexOf(node) >= 0) return;
      if (node === document.body || node === document.documentElement) return;
      seen.push(node);
      [node.textContent, node.getAttribute('aria-label'), node.getAttribute('title')].forEach(function (text) {
        if (text) parts.push(text);
      });
    };
    add(control);
    var path = pathOf(event);
    var taken = 0;
    for (var i = 0; i < path.length && taken < 8; i++) {
      var node = path[i];
      if (!node || node.nodeType !== 1 || node === document.body || node === document.documentElement) continue;
      taken++;
      add(node);
    }
    return parts.join(' ').replace(/\s+/g, ' ').trim().slice(0, 600);
  }
  function isSignIn(event) {
    var control = controlOf(event);
    return control !== null && SIGN_IN.test(labelOf(control, event));
  }

  // Sends the card's address, else the link's; true when one was sent.
  function sendSignIn(event) {
    if (sendUrl(fallbackUrl)) return true;
    var link = linkOf(event);
    return link !== null && sendUrl(link.href);
  }

  var blockedAt = -Infinity;
  function swallow(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  window.addEventListener('pointerdown', function (event) {
    if (isTop || !isSignIn(event)) return;
    if (!sendSignIn(event)) return;
    blockedAt = Date.now();
    swallow(event);
  }, true);

  window.addEventListener('click', function (event) {
    if (Date.now() - blockedAt <= 1000) {
      swallow(event);
      return;
    }
    if (!isTop && isSignIn(event)) {
      if (sendSignIn(event)) swallow(event);
      return;
    }
    var link = linkOf(event);
    if (!link) return;
    var target = (link.getAttribute('target') || '').toLowerCase();
    if (!isTop || target === '_blank' || target === '_new') {
      if (sendUrl(link.href)) swallow(event);
    }
  }, true);

  function linkLike(node) {
    return node && node.nodeType === 1 && (node.tagName === 'A' || node.getAttribute('role') === 'link');
  }
  window.addEventListener('pointerover', function (event) {
    var path = pathOf(event);
    for (var i = 0; i < path.length; i++) {
      if (linkLike(path[i])) {
        path[i].style.setProperty('cursor', 'pointer', 'important');
        if (document.documentElement) document.documentElement.style.setProperty('cursor', 'pointer', 'important');
        return;
      }
    }
  }, true);
  window.addEventListener('pointerout', function (event) {
    var path = pathOf(event);
    for (var i = 0; i < path.length; i++) {
      if (linkLike(path[i])) {
        path[i].style.removeProperty('cursor');
        if (document.documentElement) document.documentElement.style.removeProperty('cursor');
        return;
      }
    }
  }, true);

  function addStyle() {
    if (!document.body || document.getElementById('__varkel_native_pointer_style')) return;
    var style = document.createElement('style');
    style.id = '__varkel_native_pointer_style';
    style.textContent = 'a,[role="link"]{cursor:pointer!important}';
    document.body.appendChild(style);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', addStyle);
  else addStyle();
})();
