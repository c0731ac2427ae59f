// Gives a page the script-message form its scripts use,
// window.webkit.messageHandlers.<name>.postMessage(body), over the studio's
// web channel object of the same name. The channel opens asynchronously:
// messages posted before it is open wait here and go out once, in order.
(function () {
    'use strict';
    var handlerName = 'dazeror';
    var waitingLimit = 1000;
    var waiting = [];
    var target = null;
    // A page shown without a channel stops asking after a few seconds.
    var triesLeft = 250;

    var handler = {
        postMessage: function (body) {
            if (target) {
                target.postMessage(body);
            } else if (waiting.length < waitingLimit) {
                waiting.push(body);
            }
        }
    };
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    window.webkit.messageHandlers[handlerName] = handler;

    function open() {
        if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) {
            if (--triesLeft > 0)
                setTimeout(open, 20);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            target = channel.objects[handlerName] || null;
            if (!target)
                return;
            var pending = waiting;
            waiting = [];
            for (var i = 0; i < pending.length; ++i)
                target.postMessage(pending[i]);
        });
    }
    open();
})();
