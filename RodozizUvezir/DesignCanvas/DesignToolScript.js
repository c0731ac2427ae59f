// The design canvas's tool script, run once in every page the canvas loads.
// It keeps the tool the studio last set and, by that tool, reports where a
// comment was dropped, lets an element's text be retyped, reports an
// element's colour or flashes and reports its place in the page, and keeps
// the studio told where the page lies as it scrolls. Reports go to the
// studio's "dazeror" message handler.
(function () {
    'use strict';
    var activeTool = 'select';
    var editing = null;
    // Set by a press that ended an edit, so that its click starts nothing.
    var endingClick = false;

    window.__dazerorSetTool = function (t) {
        activeTool = t;
        document.body.setAttribute('data-tool', t);
    };

    function post(message) {
        window.webkit.messageHandlers.dazeror.postMessage(message);
    }

    function isElement(el) {
        return !!el && el.nodeType === 1;
    }

    function cssPath(el) {
        if (!isElement(el))
            return '';
        var parts = [];
        while (isElement(el) && parts.length < 6) {
            var tag = el.tagName.toLowerCase();
            var part = tag;
            if (el.id) {
                parts.unshift(part + '#' + el.id);
                break;
            }
            if (el.classList && el.classList.length)
                part += '.' + Array.prototype.join.call(el.classList, '.');
            var position = 1;
            for (var sibling = el.previousElementSibling; sibling; sibling = sibling.previousElementSibling) {
                if (sibling.tagName.toLowerCase() === tag)
                    position += 1;
            }
            parts.unshift(part + ':nth-of-type(' + position + ')');
            el = el.parentElement;
        }
        return parts.join(' > ');
    }

    function breadcrumb(el) {
        if (!isElement(el))
            return '';
        var names = [];
        while (isElement(el) && names.length < 5) {
            names.unshift(el.tagName.toLowerCase());
            el = el.parentElement;
        }
        return names.join(' > ');
    }

    function flashOutline(el) {
        if (!el.classList)
            return;
        el.classList.add('__dazeror_layer_flash');
        setTimeout(function () { el.classList.remove('__dazeror_layer_flash'); }, 800);
    }

    function isPageFrame(el) {
        return !el || el === document.body || el === document.documentElement;
    }

    function stop(event) {
        event.preventDefault();
        event.stopImmediatePropagation();
    }

    function dropComment(event) {
        var box = document.documentElement.getBoundingClientRect();
        var target = event.target;
        post({
            type: 'comment-drop',
            x: (event.clientX - box.left) / box.width,
            y: (event.clientY - box.top) / box.height,
            selector: cssPath(target),
            breadcrumb: breadcrumb(target)
        });
    }

    function retype(event) {
        var target = event.target;
        if (endingClick) {
            endingClick = false;
            stop(event);
            return;
        }
        // A click inside the element being retyped places the caret as usual.
        if (isPageFrame(target) || (editing && editing.contains(target)))
            return;
        stop(event);
        var before = target.innerText;
        editing = target;
        target.setAttribute('contenteditable', 'true');
        target.focus();
        var range = document.createRange();
        range.selectNodeContents(target);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        target.addEventListener('blur', function finish() {
            var after = target.innerText;
            target.removeAttribute('contenteditable');
            target.removeEventListener('blur', finish);
            if (editing === target)
                editing = null;
            if (before !== after) {
                post({ type: 'text-edit', selector: cssPath(target), breadcrumb: breadcrumb(target),
                       before: before, after: after });
            }
        });
    }

    function requestColor(event) {
        var target = event.target;
        if (isPageFrame(target))
            return;
        stop(event);
        var style = window.getComputedStyle(target);
        var prop = 'color';
        var value = style.color;
        var background = style.backgroundColor;
        if (background && background !== 'rgba(0, 0, 0, 0)' && background !== 'transparent') {
            prop = 'background-color';
            value = background;
        }
        post({ type: 'color-request', selector: cssPath(target), breadcrumb: breadcrumb(target),
               prop: prop, currentRGBA: value });
    }

    function inspectLayer(event) {
        var target = event.target;
        if (!target)
            return;
        stop(event);
        // The element's place as the page has it, before the flash adds its class.
        var message = { type: 'layer-inspect', selector: cssPath(target), breadcrumb: breadcrumb(target) };
        flashOutline(target);
        post(message);
    }

    // The press, not the click, moves the focus away (and the edit ends on
    // blur), so a press outside the text being retyped is caught here: it
    // only ends that edit, neither starting another on what was clicked nor
    // leaving text selected for the next key to replace.
    document.addEventListener('mousedown', function (event) {
        endingClick = false;
        if (activeTool !== 'type' || !editing || editing.contains(event.target))
            return;
        stop(event);
        endingClick = true;
        editing.blur();
        window.getSelection().removeAllRanges();
    }, true);

    document.addEventListener('click', function (event) {
        switch (activeTool) {
        case 'comment': dropComment(event); break;
        case 'type': retype(event); break;
        case 'color': requestColor(event); break;
        case 'layer': inspectLayer(event); break;
        default: break;
        }
    }, true);

    // Where the page's root box lies in the view, as comments are measured
    // against it: the studio places their markers by it, so they follow the
    // page as it scrolls, grows or is resized. At most one report a frame.
    var boxReportDue = false;
    var lastBox = '';
    function reportPageBox() {
        boxReportDue = false;
        var box = document.documentElement.getBoundingClientRect();
        var key = [box.left, box.top, box.width, box.height].join(',');
        if (key === lastBox)
            return;
        lastBox = key;
        post({ type: 'page-box', left: box.left, top: box.top, width: box.width, height: box.height });
    }
    function schedulePageBox() {
        if (boxReportDue)
            return;
        boxReportDue = true;
        window.requestAnimationFrame(reportPageBox);
    }
    window.addEventListener('scroll', schedulePageBox, { passive: true, capture: true });
    window.addEventListener('resize', schedulePageBox);
    window.addEventListener('load', schedulePageBox);
    if (window.ResizeObserver)
        new ResizeObserver(schedulePageBox).observe(document.documentElement);
    schedulePageBox();
})();
