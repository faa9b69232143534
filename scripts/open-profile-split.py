#!/usr/bin/env python3
# The main thread's time of an open profiled by scripts/profile-open.sh, split by what is on
# each sample's stack: perf script -i OUT.perf.data -F tid,time,ip,sym --no-inline > stacks.txt;
# scripts/open-profile-split.py stacks.txt [seconds a sample, 1/499 by default]. The first
# matching category counts a sample; everything from the first exit frame on is the exit.
# Samples of no category are listed with their innermost frames.
import sys, collections
cats = [
 ("exit (after ready)", ["~Quon3", "__run_exit_handlers", "~QApplication", "exit"]),
 ("decode: Cp932::decode", ["Cp932::decode"]),
 ("decode: fresh encoding compared (Cp932::encode)", ["Cp932::encode"]),
 ("decode: line ends normalised (finish)", ["normaliseInPlace", "(anonymous namespace)::finish"]),
 ("reading the bytes", ["readWholeFile"]),
 ("decode: rest of decodeText/readTextFile", ["decodeText", "readTextFile"]),
 ("ours: status line at the first show (lineColumn; Qt lays out the caret's block)", ["StatusLine"]),
 ("Qt: layout during insertion", ["QTextCursor::insertText&QPlainTextDocumentLayout", "QTextCursor::insertText&QTextBlock::layout", "QTextCursor::insertText&QTextLayout"]),
 ("Qt: layout during the whole-document char format", ["setCharFormat&QPlainTextDocumentLayout", "setCharFormat&QTextBlock::layout", "setCharFormat&QTextLayout"]),
 ("Qt: layout at the first resize/show", ["resizeEvent&QPlainTextDocumentLayout", "resizeEvent&QTextBlock::layout", "resizeEvent&QTextLayout", "resizeEvent&setTextWidth"]),
 ("Qt: char format over the whole document", ["QTextCursorPrivate::setCharFormat"]),
 ("Qt: QTextDocument insertion (insertText: blocks, fragments, formats)", ["QTextCursor::insertText"]),
 ("Qt: layout, other", ["QPlainTextDocumentLayout", "QTextBlock::layout", "QTextLayout", "QTextEngine", "QPlainTextEdit::resizeEvent"]),
 ("ours: tag colouring", ["TagColouring", "tagscanner", "TagScanner"]),
 ("ours: status line", ["StatusLine"]),
 ("ours: pieces", ["PieceMap"]),
 ("ours: Document::setText own", ["Document::setText"]),
 ("ours: Document::load own (uneditable-character scan)", ["Document::load"]),
 ("painting", ["paintEvent", "QWidgetRepaintManager"]),
 ("program start (dynamic loading)", ["_dl_"]),
 ("program start (QApplication, window construction)", ["QApplication::QApplication", "QGuiApplication", "Quon3::Quon3", "Quon3::startup"]),
]
samples = []
cur = None
for line in open(sys.argv[1]):
    if not line.strip():
        if cur: samples.append(cur)
        cur = None
        continue
    if not line.startswith("\t") and not line.startswith(" "):
        tid, t = line.split()[:2]
        cur = [tid, float(t.rstrip(":")), []]
    else:
        parts = line.strip().split(" ", 1)
        cur[2].append(parts[1] if len(parts) > 1 else parts[0])
if cur: samples.append(cur)
main = collections.Counter(s[0] for s in samples).most_common(1)[0][0]
count = collections.Counter(); other = collections.Counter(); threads = collections.Counter()
t0 = samples[0][1]; tend = {}
texit = min([t for tid, t, f in samples if any(x in "\n".join(f) for x in ["~Quon3", "__run_exit_handlers", "~QApplication", "~QTextDocument"])] or [1e300])
for tid, t, frames in samples:
    if tid != main:
        threads[tid] += 1
        continue
    stack = "\n".join(frames)
    for name, marks in cats:
        if t >= texit or any(all(p in stack for p in m.split("&")) for m in marks):
            if t >= texit: name = "exit (after ready)"
            count[name] += 1; tend[name] = max(tend.get(name, 0), t - t0)
            break
    else:
        count["other"] += 1
        other[" < ".join(f for f in frames[:4])] += 1
n = sum(count.values())
period = float(sys.argv[2]) if len(sys.argv) > 2 else 1/499
print(f"main thread samples {n}, other threads {sum(threads.values())} {dict(threads)}")
for name, c in count.most_common():
    print(f"{100*c/n:6.2f}%  ~{1000*c*period:6.0f} ms  {name}")
print("--- other, top stacks")
for s, c in other.most_common(15):
    print(c, s[:200])
