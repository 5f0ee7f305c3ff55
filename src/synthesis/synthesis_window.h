#ifndef RO3DIZOREV_SYNTHESIS_WINDOW_H
#define RO3DIZOREV_SYNTHESIS_WINDOW_H

// The 512 coefficients of the synthesis window, in natural order.
extern const double synthesis_window[512];

#endif
