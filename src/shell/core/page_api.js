// The page side of the bridge, added to every page and frame before any of
// the page's own scripts run. It defines one global, `window.__wshell__`:
//
//   invoke(command, args) -> Promise
//     resolves with the command's JSON reply, rejects with the reply text.
//   transformCallback(fn, once) -> id
//   unregisterCallback(id)
//   runCallback(id, payload)
//     callbacks the shell calls with pushed data (window events); a callback
//     registered with `once` is forgotten after its first call. Ids are
//     random 53-bit integers, so that no frame can guess another's.
//   runCallbacks(event, payloadText, listeners)
//     one event for several listeners of the page in one push: `listeners`
//     is [handler, listener id, handler, listener id, ...], in the order they
//     are called; each is called as by runCallback with
//     {event, id, payload}.
//
// The invoke key lives only in this function's scope. Everything a call uses
// on its way out was taken before the page could change it, so no page
// script can read the key or change how a call is sent. Each call says
// whether it comes from the top document: the shell pushes events into top
// documents only, so only they may listen.
//
// It also makes document.domain read-only: a document that set it would
// let a frame of another port or a sibling host of the same site script it,
// and so call this API with its origin.
(function () {
  "use strict";

  var KEY = "@WSHELL_INVOKE_KEY@";
  var ENDPOINT = "@WSHELL_ENDPOINT@";

  var fetchBuiltin = window.fetch;
  var apply = Reflect.apply;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var createObject = Object.create;
  var keysOf = Object.keys;
  var isArray = Array.isArray;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var PromiseBuiltin = Promise;
  var rejectWith = Promise.reject;
  var then = Promise.prototype.then;
  var responseText = Response.prototype.text;
  var okOf = Object.getOwnPropertyDescriptor(Response.prototype, "ok").get;
  var StringBuiltin = String;
  var cryptoBuiltin = window.crypto;
  var getRandomValues = Crypto.prototype.getRandomValues;
  var Uint32ArrayBuiltin = Uint32Array;
  var TypeErrorBuiltin = TypeError;
  var isTop = window.top === window;
  var TOP = isTop ? "true" : "false";

  function invoke(command, args) {
    // The key is joined in as text, so no page code runs while it is part
    // of anything; only `args` is serialised by the built-in. Arguments that
    // cannot be serialised reject the call with the built-in's error.
    var body;
    try {
      body =
        '{"key":"' + KEY + '","cmd":' + stringify(StringBuiltin(command)) +
        ',"args":' + (args === undefined ? "{}" : stringify(args)) + ',"top":' + TOP + "}";
    } catch (error) {
      return apply(rejectWith, PromiseBuiltin, [error]);
    }
    // A dictionary without a prototype: a getter that a page puts on
    // Object.prototype (`mode`, `signal`, ...) cannot change the request.
    var init = createObject(null);
    init.method = "POST";
    init.mode = "cors";
    init.credentials = "omit";
    init.cache = "no-store";
    init.body = body;
    var ok = false;
    var text = apply(then, apply(fetchBuiltin, window, [ENDPOINT, init]), [
      function (response) {
        ok = apply(okOf, response, []);
        return apply(responseText, response, []);
      },
    ]);
    // Resolves with the command's JSON reply; rejects with the reply text,
    // or with the text of what went wrong on the way.
    return apply(then, text, [
      function (reply) {
        if (!ok) throw reply;
        try {
          return parse(reply);
        } catch (error) {
          throw StringBuiltin(error);
        }
      },
      function (error) {
        throw StringBuiltin(error);
      },
    ]);
  }

  var callbacks = createObject(null);

  // A random integer below 2^53, never 0 and never one in use.
  function newCallbackId() {
    var words = new Uint32ArrayBuiltin(2);
    for (;;) {
      apply(getRandomValues, cryptoBuiltin, [words]);
      var id = (words[0] & 0x1fffff) * 4294967296 + words[1];
      if (id !== 0 && callbacks[id] === undefined) return id;
    }
  }

  function transformCallback(fn, once) {
    var id = newCallbackId();
    callbacks[id] = { fn: fn, once: once === true };
    return id;
  }

  function unregisterCallback(id) {
    delete callbacks[id];
  }

  function runCallback(id, payload) {
    var entry = callbacks[id];
    if (entry === undefined) return;
    if (entry.once) delete callbacks[id];
    entry.fn(payload);
  }

  // A payload as JSON.parse makes it, again: new arrays and plain objects all
  // the way down, the strings and numbers in them shared, as they cannot be
  // changed. A member named "__proto__" stays a member, as JSON.parse has it.
  function copyOf(value) {
    if (typeof value !== "object" || value === null) return value;
    var copy;
    if (isArray(value)) {
      copy = [];
      for (var i = 0; i < value.length; i++) copy[i] = copyOf(value[i]);
      return copy;
    }
    copy = {};
    var names = keysOf(value);
    for (var j = 0; j < names.length; j++) {
      var name = names[j];
      if (name === "__proto__") {
        defineProperty(copy, name, { value: copyOf(value[name]), writable: true, enumerable: true, configurable: true });
      } else {
        copy[name] = copyOf(value[name]);
      }
    }
    return copy;
  }

  // The payload comes as JSON text once, however many listeners there are,
  // and is parsed once; each listener gets a copy of its own, so that what
  // one listener does to its payload is never seen by the next, as if each
  // had had a push of its own. Copying walks the payload's arrays and
  // objects only, where parsing again would read every byte of its text.
  // A listener that throws stops none of the others; the first error is the
  // push's own once all have run.
  function runCallbacks(event, payloadText, listeners) {
    var failed = false;
    var failure;
    var payload = parse(payloadText);
    for (var i = 0; i + 1 < listeners.length; i += 2) {
      var id = listeners[i];
      if (callbacks[id] === undefined) continue;
      try {
        runCallback(id, { event: event, id: listeners[i + 1], payload: copyOf(payload) });
      } catch (error) {
        if (!failed) {
          failed = true;
          failure = error;
        }
      }
    }
    if (failed) throw failure;
  }

  var api = createObject(null);
  api.invoke = invoke;
  api.transformCallback = transformCallback;
  api.unregisterCallback = unregisterCallback;
  api.runCallback = runCallback;
  api.runCallbacks = runCallbacks;
  defineProperty(window, "__wshell__", {
    value: freeze(api),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  var domain = Object.getOwnPropertyDescriptor(Document.prototype, "domain");
  if (domain !== undefined && domain.configurable) {
    defineProperty(Document.prototype, "domain", {
      get: domain.get,
      set: function () {
        throw new TypeErrorBuiltin("document.domain cannot be set in this application");
      },
      configurable: false,
      enumerable: domain.enumerable,
    });
  }
})();
