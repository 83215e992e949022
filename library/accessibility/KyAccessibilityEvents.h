#pragma once
// The events a client hears, found by comparing the tree with what it was at the last look:
// the controls themselves send nothing, so a control of any kind (a program's own too) is
// announced as soon as what a client could read of it changes, and nothing is paid per event
// while accessibility is off. The loop looks whenever it has emptied its queue.

// Compares the tree with the last look and emits focus, state, name, children, text, caret and
// selection events; the first look only records. Main thread.
void KyAccessibilityLook();
// Forgets the last look (turning accessibility off).
void KyAccessibilityForget();
