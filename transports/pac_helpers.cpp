#include "transports/pac_helpers.h"

namespace mirn {

// From the functions' public definitions; dnsResolve, isResolvable,
// myIpAddress and isInNet are native (pac_engine.cpp).
const char* const pac_helper_script = R"js(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
    return host.length >= domain.length &&
           host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
    return host == hostdom || hostdom.lastIndexOf(host + '.', 0) == 0;
}
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function shExpMatch(text, pattern) {
    pattern = String(pattern).replace(/[.+^${}()|[\]\\\/]/g, '\\$&')
                             .replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + pattern + '$').test(text);
}
function convert_addr(ipchars) {
    var bytes = ipchars.split('.');
    return ((bytes[0] & 0xff) << 24) | ((bytes[1] & 0xff) << 16) |
           ((bytes[2] & 0xff) << 8) | (bytes[3] & 0xff);
}
var __pac_days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __pac_months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __pac_now(args) {
    return args.length > 0 && args[args.length - 1] == 'GMT';
}
function weekdayRange(wd1, wd2, gmt) {
    var useGmt = __pac_now(arguments);
    var now = new Date();
    var today = useGmt ? now.getUTCDay() : now.getDay();
    var first = __pac_days.indexOf(wd1);
    if (first < 0) return false;
    var last = (wd2 === undefined || wd2 == 'GMT') ? first : __pac_days.indexOf(wd2);
    if (last < 0) return false;
    return first <= last ? (today >= first && today <= last) : (today >= first || today <= last);
}
function timeRange() {
    var args = Array.prototype.slice.call(arguments);
    var useGmt = __pac_now(args);
    if (useGmt) args.pop();
    var now = new Date();
    var h = useGmt ? now.getUTCHours() : now.getHours();
    var m = useGmt ? now.getUTCMinutes() : now.getMinutes();
    var s = useGmt ? now.getUTCSeconds() : now.getSeconds();
    var at = h * 3600 + m * 60 + s, from, to;
    if (args.length == 1) return h == args[0];
    if (args.length == 2) { from = args[0] * 3600; to = args[1] * 3600 + 3599; }
    else if (args.length == 4) { from = args[0] * 3600 + args[1] * 60; to = args[2] * 3600 + args[3] * 60 + 59; }
    else if (args.length == 6) { from = args[0] * 3600 + args[1] * 60 + args[2]; to = args[3] * 3600 + args[4] * 60 + args[5]; }
    else return false;
    return from <= to ? (at >= from && at <= to) : (at >= from || at <= to);
}
function dateRange() {
    var args = Array.prototype.slice.call(arguments);
    var useGmt = __pac_now(args);
    if (useGmt) args.pop();
    var now = new Date();
    var today = [useGmt ? now.getUTCDate() : now.getDate(),
                 useGmt ? now.getUTCMonth() : now.getMonth(),
                 useGmt ? now.getUTCFullYear() : now.getFullYear()];
    // Each argument is a day (1-31), a month name or a year (four digits).
    function kind(v) { return typeof v == 'string' ? 1 : (v > 31 ? 2 : 0); }
    function value(v) { return typeof v == 'string' ? __pac_months.indexOf(v) : v; }
    if (args.length == 1) return value(args[0]) == today[kind(args[0])];
    var half = args.length / 2;
    if (half != Math.floor(half) || half > 3) return false;
    var from = 0, to = 0, at = 0, weights = [1, 100, 10000];
    for (var i = 0; i < half; ++i) {
        var k = kind(args[i]);
        from += value(args[i]) * weights[k];
        to += value(args[half + i]) * weights[k];
        at += today[k] * weights[k];
    }
    return from <= to ? (at >= from && at <= to) : (at >= from || at <= to);
}
)js";

}  // namespace mirn
