// Working storage of one frame, from the first bit of audio data to PCM.
// Every array is indexed channel first and subband last.
#ifndef RO3DIZOREV_FRAME_WORK_H
#define RO3DIZOREV_FRAME_WORK_H

#include <cstdint>

struct frame_work {
    int32_t allocation[2][32];
    int32_t scfsi[2][32];
    union {
        int32_t scalefactor_index[2][3][32];
        // The rounded synthesis output of three steps per channel; it takes
        // the place of the scalefactor indices, which are no longer needed
        // once the last granule has been scaled.
        int32_t pcm_block[2][3][32];
    };
    uint32_t sample_code[2][3][32];
    double subband_samples[2][36][32];
};

#endif
