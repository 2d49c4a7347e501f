// The top-level page of a live surface: its document replaced by a dark full-size frame of the
// embedded page and a small toolbar. Messages go to the application over the web channel's
// "ipc" object; frames below post theirs to this window, which relays them.
(function () {
  'use strict';
  if (window.top !== window || window.__varkelNativeSurfaceHost) return;
  window.__varkelNativeSurfaceHost = true;
  var embedUrl = __VARKEL_VALUE__;
  var PREFIX = 'varkel:surface-host:';

  // Messages sent before the channel is up wait for it.
  var waiting = [];
  var channelObject = null;
  window.ipc = {
    postMessage: function (text) {
      text = String(text);
      if (channelObject) channelObject.postMessage(text);
      else waiting.push(text);
    }
  };
  try {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      channelObject = channel.objects.ipc;
      waiting.splice(0).forEach(function (text) { channelObject.postMessage(text); });
    });
  } catch (e) {}
  window.addEventListener('message', function (event) {
    var data = event.data;
    if (data && typeof data === 'object' && typeof data.varkelIpc === 'string') window.ipc.postMessage(data.varkelIpc);
  });

  function send(text) {
    window.ipc.postMessage(text);
  }
  function twice(text) {
    send(text);
    setTimeout(function () { send(text); }, 0);
  }

  var ICONS = {
    open: '<path d="M14 4h6v6"/><path d="M20 4l-9 9"/><path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>',
    fullscreen: '<path d="M4 9V4h5"/><path d="M20 9V4h-5"/><path d="M4 15v5h5"/><path d="M20 15v5h-5"/>',
    close: '<path d="M6 6l12 12"/><path d="M18 6L6 18"/>'
  };

  function button(action, label, icon, width) {
    var b = document.createElement('button');
    b.type = 'button';
    b.title = label;
    b.setAttribute('aria-label', label);
    b.style.cssText = 'all:initial;box-sizing:border-box;width:32px;height:32px;border-radius:7px;' +
      'background:rgba(255,255,255,.12);color:#fff;display:grid;place-items:center;cursor:pointer;';
    b.innerHTML = '<svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="' +
      width + '" stroke-linecap="round" stroke-linejoin="round">' + icon + '</svg>';
    b.addEventListener('click', function (event) {
      event.preventDefault();
      event.stopPropagation();
      send(action);
    });
    return b;
  }

  function build() {
    try {
      var root = document.documentElement;
      if (!root) {
        root = document.createElement('html');
        document.appendChild(root);
      }
      while (root.firstChild) root.removeChild(root.firstChild);
      root.style.cssText = 'width:100%;height:100%;margin:0;overflow:hidden;background:#202020;';

      var head = document.createElement('head');
      var meta = document.createElement('meta');
      meta.name = 'referrer';
      meta.content = 'strict-origin-when-cross-origin';
      head.appendChild(meta);

      var body = document.createElement('body');
      body.style.cssText = 'position:relative;width:100%;height:100%;margin:0;overflow:hidden;background:#202020;';

      var surface = document.createElement('div');
      surface.id = '__varkel_native_surface';
      surface.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;background:#202020;overflow:hidden;';

      var frame = document.createElement('iframe');
      frame.src = embedUrl;
      frame.title = 'Embedded content';
      frame.referrerPolicy = 'strict-origin-when-cross-origin';
      frame.allow = 'autoplay; encrypted-media; fullscreen; picture-in-picture; clipboard-write';
      frame.allowFullscreen = true;
      frame.style.cssText = 'position:absolute;inset:0;display:block;width:100%;height:100%;border:0;';

      var toolbar = document.createElement('div');
      toolbar.id = '__varkel_native_toolbar';
      toolbar.style.cssText = 'position:absolute;top:8px;right:8px;z-index:2147483647;display:flex;gap:6px;' +
        'padding:5px;border-radius:9px;background:rgba(15,23,42,.84);color:#fff;' +
        'box-shadow:0 1px 6px rgba(0,0,0,.24);font-family:system-ui,sans-serif;transform-origin:top right;';
      toolbar.appendChild(button('varkel:open', 'Открыть ссылку в браузере', ICONS.open, 2.2));
      toolbar.appendChild(button('varkel:fullscreen', 'На весь экран', ICONS.fullscreen, 2.2));
      toolbar.appendChild(button('varkel:close', 'Закрыть интерактивный режим', ICONS.close, 2.4));

      var scaleTo = function (w, h) {
        if (w < 96 || h < 64) {
          toolbar.style.display = 'none';
          return;
        }
        toolbar.style.display = 'flex';
        var s = Math.min(1, Math.max(0.35, Math.min(w / 300, h / 160)));
        toolbar.style.transform = 'scale(' + s + ')';
      };
      scaleTo(window.innerWidth, window.innerHeight);
      if (typeof ResizeObserver === 'function') {
        window.__varkelNativeToolbarObserver = new ResizeObserver(function (entries) {
          var box = entries[entries.length - 1].contentRect;
          scaleTo(box.width, box.height);
        });
        window.__varkelNativeToolbarObserver.observe(surface);
      } else {
        window.addEventListener('resize', function () { scaleTo(window.innerWidth, window.innerHeight); });
      }

      surface.appendChild(frame);
      surface.appendChild(toolbar);
      body.appendChild(surface);
      root.appendChild(head);
      root.appendChild(body);
      twice(PREFIX + 'ready');
    } catch (error) {
      var name = (error && error.name) || 'Error';
      var detail = (name + ':' + ((error && error.message) || String(error))).slice(0, 240);
      twice(PREFIX + 'error:' + detail);
    }
  }

  send(PREFIX + 'start');
  // Built once the service's own page is parsed: a document rebuilt while it still loads is
  // never drawn.
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', build);
  else build();
})();
