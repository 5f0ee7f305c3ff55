#include "walk/frame_tables.h"

namespace media {

const int lsf_sample_rate_table[3] = {22050, 24000, 16000};
const int mpeg25_sample_rate_table[3] = {11025, 12000, 8000};

const int lsf_bitrate_table[3][15] = {
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {500, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {500, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

}  // namespace media
