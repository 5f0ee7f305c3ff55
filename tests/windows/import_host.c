/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A Windows host linked with ro3dizorev.dll through one of its import
 * libraries (libro3dizorev.dll.a or ro3dizorev.lib), run under Wine by the
 * DLL stage of the test script:
 *
 *   import_host.exe CONFORMANCE_DIR OUT_DIR [LSF_DIR]
 *
 * The entry points are the header's declarations, bound by the loader. The
 * program checks that each is the DLL's export of that name, then decodes
 * the conformance streams through them, and with LSF_DIR the LSF streams
 * there, writing the PCM to OUT_DIR.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>

#include "host_decode.h"

typedef void (*any_function)(void);

int main(int argc, char **argv)
{
    /* Automatic, so that each address is read from the import table, as
     * GetProcAddress gives it, rather than being a link-time constant. */
    const entry_points linked = {
        open_VADIdu_Audio_stream, new_audio_decoder,   free_audio_decoder,
        init_audio_decoder,       get_audio_samples,   get_audio_state,
        get_audio_header,         reset_audio_decoder, open_VADIdu_Audio_stream_ex,
        get_audio_statistics,     enable_audio_lsf,
    };
    static const char *const names[] = {
        "open_VADIdu_Audio_stream", "new_audio_decoder",   "free_audio_decoder",
        "init_audio_decoder",       "get_audio_samples",   "get_audio_state",
        "get_audio_header",         "reset_audio_decoder", "open_VADIdu_Audio_stream_ex",
        "get_audio_statistics",     "enable_audio_lsf",
    };
    const any_function addresses[] = {
        (any_function)linked.open_VADIdu_Audio_stream, (any_function)linked.new_audio_decoder,
        (any_function)linked.free_audio_decoder,       (any_function)linked.init_audio_decoder,
        (any_function)linked.get_audio_samples,        (any_function)linked.get_audio_state,
        (any_function)linked.get_audio_header,         (any_function)linked.reset_audio_decoder,
        (any_function)linked.open_VADIdu_Audio_stream_ex, (any_function)linked.get_audio_statistics,
        (any_function)linked.enable_audio_lsf,
    };
    const entry_points *tables[1];
    HMODULE dll = GetModuleHandleA("ro3dizorev.dll");
    int i;
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s CONFORMANCE_DIR OUT_DIR [LSF_DIR]\n", argv[0]);
        return 2;
    }
    if (dll == NULL) {
        fprintf(stderr, "FAIL: ro3dizorev.dll is not loaded\n");
        return 1;
    }
    for (i = 0; i < (int)(sizeof names / sizeof names[0]); ++i)
        if ((any_function)(void (*)(void))GetProcAddress(dll, names[i]) != addresses[i])
            host_fail("%s is not bound to the DLL's export of that name", names[i]);
    tables[0] = &linked;
    i = decode_conformance_streams(tables, 1, argv[1], argv[2]);
    if (argc == 4)
        decode_lsf_streams(tables, 1, argv[3], argv[2]);
    return host_failures() ? 1 : i;
}
