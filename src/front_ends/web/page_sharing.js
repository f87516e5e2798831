// Links that share a game: the page's address with #replay= and the game's recording (that of
// quobb --record) in base64url, the clipboard they are copied to, and a recording handed to
// the module to be played.

var QuobbSharing = (function () {
  'use strict';

  // The longest address Chromium opens (Firefox and Safari open longer ones): a link past it
  // would open on nothing, so the page does not offer it.
  var maxLinkLength = 2 * 1024 * 1024;

  function base64url(text) {
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // The recording a link's address holds: null for an address with no #replay=, else
  // { text } or { why } (why it cannot be read, for whoever made the link).
  function readLink(hash) {
    if (hash.lastIndexOf('#replay=', 0) !== 0) return null;
    var data = hash.slice('#replay='.length);
    if (data === '') return { why: 'the link holds no recording' };
    // Padding is not base64url's, but some encoders add it.
    if (!/^[A-Za-z0-9_-]+={0,2}$/.test(data)) return { why: 'the link has characters that base64url does not use' };
    var text;
    try {
      text = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    } catch (e) {
      return { why: 'the link is not whole base64url' };
    }
    return { text: text };
  }

  // The link to the page with `recording`, or null where it would be too long to open.
  function linkTo(recording) {
    var link = location.origin + location.pathname + location.search + '#replay=' + base64url(recording);
    return link.length <= maxLinkLength ? link : null;
  }

  // The clipboard where the page may use it; else the old way, through a selected field.
  // Resolves true once the link is copied.
  function copy(link) {
    var fallback = function () {
      var field = document.createElement('textarea');
      field.value = link;
      field.setAttribute('readonly', '');
      field.style.position = 'fixed';
      field.style.opacity = '0';
      document.body.appendChild(field);
      field.select();
      var copied = false;
      try { copied = document.execCommand('copy'); } catch (e) { copied = false; }
      document.body.removeChild(field);
      return copied;
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      return navigator.clipboard.writeText(link).then(function () { return true; }, fallback);
    }
    return Promise.resolve(fallback());
  }

  // Hands a recording's text to the module's `reader` (quobb_page_replay or
  // quobb_page_continue) on the heap, whatever its length (the stack holds a few kilobytes);
  // gives "" or why it cannot be played.
  function readRecording(reader, text) {
    var size = lengthBytesUTF8(text);
    var at = _malloc(size + 1);
    if (!at) return 'the recording is too large to read here';
    try {
      stringToUTF8(text, at, size + 1);
      return UTF8ToString(Module['_' + reader](at, size));
    } finally {
      _free(at);
    }
  }

  return { readLink: readLink, linkTo: linkTo, copy: copy, readRecording: readRecording, maxLinkLength: maxLinkLength };
})();
