#pragma once

// Settings that a screen-saver host (or a user) may set for one run of the host role on the
// command line; nothing is written back:
//   --wave-size N      1 .. 500, the dialog's wave length
//   --frame-count N    5 .. 50, the dialog's wave nums (frames of one ripple cycle)
//   --wave-start-y P   0 .. 100, the water line in percent of the height from the top
//   --bird-sound, --no-bird-sound
//   --background default|desktop|pictures
// One dash serves as well as two. A missing, malformed or out-of-range value is reported in
// one line on stderr and the stored value is kept: a bad option never stops the saver.
void ApplyHostOptions();
