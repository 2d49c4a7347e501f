// The provider's sign-in page: Escape or the close button gives up the sign-in.
(function () {
  'use strict';
  function post(text) {
    try {
      if (window.ipc && typeof window.ipc.postMessage === 'function') window.ipc.postMessage(text);
    } catch (e) {}
  }
  var ipc = null;
  window.ipc = {
    postMessage: function (text) { if (ipc) ipc.postMessage(String(text)); }
  };
  try {
    new QWebChannel(qt.webChannelTransport, function (channel) { ipc = channel.objects.ipc; });
  } catch (e) {}
  document.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') post('varkel:oauth-cancel');
  }, true);
  function addButton() {
    if (!document.body || document.getElementById('__varkel_oauth_close')) return;
    var b = document.createElement('button');
    b.id = '__varkel_oauth_close';
    b.type = 'button';
    b.title = 'Закрыть';
    b.setAttribute('aria-label', 'Закрыть');
    b.style.cssText = 'all:initial;box-sizing:border-box;position:fixed;top:14px;right:14px;z-index:2147483647;' +
      'cursor:pointer;display:grid;place-items:center;width:40px;height:40px;border-radius:12px;' +
      'background:rgba(15,23,42,.88);color:#fff;box-shadow:0 2px 10px rgba(0,0,0,.24);';
    b.innerHTML = '<svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4"' +
      ' stroke-linecap="round"><path d="M6 6l12 12"/><path d="M18 6L6 18"/></svg>';
    b.addEventListener('click', function (event) {
      event.preventDefault();
      event.stopPropagation();
      post('varkel:oauth-cancel');
    });
    document.body.appendChild(b);
  }
  if (document.body) addButton();
  else document.addEventListener('DOMContentLoaded', addButton);
})();
