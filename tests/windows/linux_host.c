/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The Linux counterpart of the Windows host program: the same decode loop,
 * over the entry points of the shared library it is linked with. Its PCM is
 * what the DLL must reproduce under Wine.
 *
 *   linux_host CONFORMANCE_DIR OUT_DIR [LSF_DIR]
 *
 * The environment variable RO3DIZOREV_CONFORMANCE_DIR, where set, names the
 * streams' folder instead, as for the other tests. With LSF_DIR it then
 * decodes the LSF streams there (host_decode.h).
 */
#include <stdio.h>
#include <stdlib.h>

#include "host_decode.h"

int main(int argc, char **argv)
{
    static const entry_points linked = {
        open_VADIdu_Audio_stream, new_audio_decoder,   free_audio_decoder,
        init_audio_decoder,       get_audio_samples,   get_audio_state,
        get_audio_header,         reset_audio_decoder, open_VADIdu_Audio_stream_ex,
        get_audio_statistics,     enable_audio_lsf,
    };
    const entry_points *tables[1];
    int result;
    const char *conformance_dir = getenv("RO3DIZOREV_CONFORMANCE_DIR");
    tables[0] = &linked;
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s CONFORMANCE_DIR OUT_DIR [LSF_DIR]\n", argv[0]);
        return 2;
    }
    if (conformance_dir == NULL || *conformance_dir == '\0')
        conformance_dir = argv[1];
    result = decode_conformance_streams(tables, 1, conformance_dir, argv[2]);
    if (argc == 4)
        decode_lsf_streams(tables, 1, argv[3], argv[2]);
    return host_failures() ? 1 : result;
}
