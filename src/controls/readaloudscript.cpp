/*
 * Holds the JavaScript that splits a page into sentences and highlights one of them, and words the
 * calls made into it. ReadAloud::start() runs the script and collect(true) together; the sentence
 * texts come back to C++ while the script keeps the same list with the DOM positions of its parts,
 * and from then on both sides speak of a sentence by its index. That makes collect() a
 * precondition of show(), which returns false for an index outside the list. Script and calls have
 * to run in the same world, since the object they share is a global there.
 */
#include "readaloudscript.h"

#include <QString>

namespace Controls {

namespace {

// Kept by its name in the isolated world's globals, one a document.
const char Script[] = R"JS(
if (!window.talmenoReadAloud) window.talmenoReadAloud = (function () {
    'use strict';
    // Elements whose text is never read.
    const skipped = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'TITLE', 'IFRAME', 'OBJECT', 'svg']);
    // A period after these words ends no sentence ("рис. 3", "т. е.").
    const neverEnd = new Set(['рис', 'табл', 'см', 'гл', 'стр', 'ср', 'напр', 'им', 'ок', 'т', 'прим', 'илл', 'ил',
        'разд', 'ур', 'ф-ла', 'e', 'g', 'fig', 'eq', 'vs', 'etc', 'cf']);
    // Nor after these before a number ("с. 5", "п. 3", "1990 г.").
    const beforeNumber = new Set(['с', 'п', 'пп', 'г', 'гг', 'в', 'вв', 'ч', 'no', 'p', 'pp']);
    const lower = /[a-zа-яё]/;
    const upper = /[A-ZА-ЯЁ]/;
    let sentences = [];   // each: {text, parts: [{node, start, end}]}
    let host = null;      // the highlight's overlay
    let layer = null;
    let shown = -1;
    let handAt = -1e9;    // when the reader last scrolled by hand (ms)

    const markHand = () => { handAt = performance.now(); };
    addEventListener('wheel', markHand, {capture: true, passive: true});
    addEventListener('touchmove', markHand, {capture: true, passive: true});
    addEventListener('mousedown', markHand, {capture: true, passive: true});
    addEventListener('keydown', (e) => {
        if (['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' '].includes(e.key)
            && !e.ctrlKey && !e.altKey)
            markHand();
    }, {capture: true, passive: true});
    addEventListener('resize', () => { if (shown >= 0) draw(shown, false); });

    const display = new Map();
    function isBlock(el) {
        let d = display.get(el);
        if (d === undefined) {
            d = getComputedStyle(el).display;
            display.set(el, d);
        }
        return !d.startsWith('inline') && d !== 'contents';
    }
    function blockOf(el) {
        while (el && el !== document.body && !isBlock(el))
            el = el.parentElement;
        return el || document.body;
    }
    const hidden = new Map();
    function isHidden(el) {
        let h = hidden.get(el);
        if (h === undefined) {
            h = el.getClientRects().length === 0 || getComputedStyle(el).visibility !== 'visible'
                || (el.parentElement && el.parentElement !== document.documentElement && isHidden(el.parentElement));
            hidden.set(el, h);
        }
        return h;
    }

    // Runs of text in reading order, one per block: {block, text, parts: [{node, from, to, at}]}.
    function runs(range) {
        const out = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
            acceptNode(node) {
                for (let el = node.parentElement; el && el !== document.body; el = el.parentElement) {
                    if (skipped.has(el.tagName) || el === host)
                        return NodeFilter.FILTER_REJECT;
                }
                if (range && !range.intersectsNode(node))
                    return NodeFilter.FILTER_REJECT;
                return isHidden(node.parentElement) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
            }
        });
        let run = null;
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            let from = 0;
            let to = node.data.length;
            if (range && node === range.startContainer)
                from = range.startOffset;
            if (range && node === range.endContainer)
                to = range.endOffset;
            if (to <= from)
                continue;
            const block = blockOf(node.parentElement);
            if (!run || run.block !== block) {
                run = {block, text: '', parts: []};
                out.push(run);
            }
            run.parts.push({node, from, to, at: run.text.length});
            run.text += node.data.slice(from, to);
        }
        return out;
    }

    // Where the sentences of text end (indices past their last character).
    function ends(text) {
        const found = [];
        const mark = /[.!?…]+[»"”’)\]]*(?=\s|$)/g;
        let m;
        while ((m = mark.exec(text))) {
            const end = m.index + m[0].length;
            const rest = text.slice(end).replace(/^\s+/, '');
            if (!rest.length)
                break;
            const next = rest[0];
            if (lower.test(next))
                continue;
            if (m[0][0] === '.') {
                const word = (/([A-Za-zА-Яа-яЁё-]+)$/.exec(text.slice(0, m.index)) || ['', ''])[1];
                if (word.length === 1 && upper.test(word))
                    continue; // an initial
                const w = word.toLowerCase();
                if (neverEnd.has(w) || (/[0-9]/.test(next) && beforeNumber.has(w)))
                    continue;
            }
            found.push(end);
        }
        found.push(text.length);
        return found;
    }

    function partsOf(run, from, to) {
        const parts = [];
        for (const p of run.parts) {
            const a = Math.max(from, p.at);
            const b = Math.min(to, p.at + (p.to - p.from));
            if (a < b)
                parts.push({node: p.node, start: p.from + a - p.at, end: p.from + b - p.at});
        }
        return parts;
    }

    function collect(fromSelection) {
        clear();
        display.clear();
        hidden.clear();
        const selection = getSelection();
        const range = fromSelection && selection.rangeCount && !selection.isCollapsed ? selection.getRangeAt(0) : null;
        let all = runs(range);
        if (!range) {
            // The first paragraph that begins in sight, or else the one the view's top is in.
            const boxes = all.map((r) => r.block.getBoundingClientRect());
            let first = boxes.findIndex((b) => b.height > 0 && b.top >= -1 && b.top < innerHeight);
            if (first < 0)
                first = boxes.findIndex((b) => b.height > 0 && b.bottom > 0 && b.top < innerHeight);
            all = all.slice(Math.max(first, 0));
        }
        sentences = [];
        for (const run of all) {
            let from = 0;
            for (const end of ends(run.text)) {
                const text = run.text.slice(from, end).replace(/\u00AD/g, '').replace(/\s+/g, ' ').trim();
                if (/[\p{L}\p{N}]/u.test(text))
                    sentences.push({text, parts: partsOf(run, from, end)});
                from = end;
            }
        }
        const language = document.documentElement.lang || (document.querySelector('meta[http-equiv="content-language" i]') || {}).content || '';
        return {language, sentences: sentences.map((s) => s.text)};
    }

    function rects(index) {
        const out = [];
        for (const p of sentences[index].parts) {
            if (!p.node.isConnected)
                continue;
            const r = document.createRange();
            r.setStart(p.node, Math.min(p.start, p.node.length));
            r.setEnd(p.node, Math.min(p.end, p.node.length));
            for (const c of r.getClientRects())
                if (c.width > 0 && c.height > 0)
                    out.push(c);
        }
        return out;
    }

    function draw(index, scroll) {
        if (!host) {
            host = document.createElement('div');
            host.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0;margin:0;padding:0;border:0;'
                + 'pointer-events:none;z-index:2147483647;';
            host.setAttribute('aria-hidden', 'true');
            layer = host.attachShadow({mode: 'closed'});
        }
        if (!host.isConnected)
            document.documentElement.appendChild(host);
        layer.replaceChildren();
        const boxes = rects(index);
        for (const c of boxes) {
            const d = document.createElement('div');
            d.style.cssText = 'position:absolute;background:rgba(255,213,0,0.5);border-radius:2px;'
                + `left:${c.left + scrollX - 1}px;top:${c.top + scrollY}px;width:${c.width + 2}px;height:${c.height}px;`;
            layer.appendChild(d);
        }
        if (scroll && boxes.length && performance.now() - handAt > 4000) {
            const top = boxes[0].top;
            const bottom = boxes[boxes.length - 1].bottom;
            if (top < 0 || bottom > innerHeight)
                scrollBy(0, top - Math.max(0, (innerHeight - (bottom - top)) / 3));
        }
    }

    function show(index) {
        if (index < 0 || index >= sentences.length)
            return false;
        shown = index;
        draw(index, true);
        return true;
    }

    function clear() {
        shown = -1;
        if (host)
            host.remove();
    }

    return {collect, show, clear};
})();
)JS";

} // namespace

// In the script, runs() joins neighbouring text nodes of one block, ends() cuts the joined text,
// and partsOf() maps a sentence's range back to node offsets. In "См. рис. 3. Далее текст." the
// first period is passed over because a small letter follows, the second because "рис" is in
// neverEnd; the one after 3 ends a sentence at index 11, and the text's length, 24, ends the last.
// Pieces without a letter or digit are dropped before either list is made, so the indices still
// agree. With no selection, reading starts at the first block whose top is in view.
QString readAloudScript()
{
    // The text holds Cyrillic letters in its word lists and patterns, so it has to be decoded as
    // UTF-8; read as Latin-1, "рис" would match nothing and abbreviations would end sentences. The
    // closing semicolon and line break let a call be appended straight after the script, and the
    // value of that last statement is what runJavaScript() hands back. Running the text again in
    // the same document keeps the existing object, with its sentence list, overlay and listeners,
    // because of the test at its top; a new document gets a new one.
    return QString::fromUtf8(Script);
}

// Takes a call written as JavaScript, such as show(3), and pastes it in unescaped, so its
// arguments have to be valid source already; ReadAloud passes fixed text and integers. show()
// draws boxes over the sentence's client rectangles and scrolls if they reach outside the window,
// unless a wheel turn, touch, mouse press or scrolling key came in the last 4000 ms. A sentence
// 100 px high in a 700 px window lands (700 - 100) / 3 = 200 px from the top; one taller than the
// window starts at its top edge.
QString readAloudCall(const QString &call)
{
    // The test before the && matters once the page has moved to another document: the object is
    // gone with the old one, and show(3) then yields undefined instead of throwing. With the
    // object there, the expression's value is the call's own, which is how the map with
    // "sentences" and "language" from collect() reaches ReadAloud::collected(). An undefined
    // result becomes an empty map there, and the bar says that there is nothing to read.
    return QStringLiteral("window.talmenoReadAloud && window.talmenoReadAloud.") + call + QLatin1Char(';');
}

} // namespace Controls
