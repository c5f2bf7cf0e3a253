/*
 * The host's I/O object, through which the filter reads a database file.
 *
 * A HostFile is a row of nine function slots. Every operation takes the
 * HostFile itself first and returns a 32-bit status, 0 for success. A host
 * usually embeds a HostFile as the first member of a larger object of its own
 * and recovers that object from the pointer it receives.
 *
 * The filter calls slots 1, 3, 4, 5, 7 and 8; slots 0, 2 and 6 belong to the
 * host and are never called.
 */
#ifndef ZAZID_HOST_FILE_H
#define ZAZID_HOST_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostFile HostFile;

/* Reads up to count bytes into buffer; *got receives the number delivered,
 * 0 at the end of the file. */
typedef int32_t (*HostFileReadFn)(HostFile *file, void *buffer, uint32_t count, uint32_t *got);
/* Moves to offset, counted from the start (mode 0) or from the end (mode 2). */
typedef int32_t (*HostFileSeekFn)(HostFile *file, int32_t mode, uint32_t offset);
/* Writes the current position. */
typedef int32_t (*HostFileTellFn)(HostFile *file, uint32_t *position);
/* Answers a request; status 0 to request 24 selects 64-bit positioning. */
typedef int32_t (*HostFileQueryFn)(HostFile *file, int32_t request, void *argument);
/* 64-bit forms of seek and tell; either may be null. */
typedef int32_t (*HostFileSeek64Fn)(HostFile *file, int32_t mode, int64_t offset);
typedef int32_t (*HostFileTell64Fn)(HostFile *file, int64_t *position);
/* A slot the filter never calls. */
typedef void (*HostFileOtherFn)(void);

/* The request code that asks whether seek64 and tell64 are to be used. */
#define HOST_FILE_QUERY_64BIT 24

/* Seek modes. The filter uses SET and END; CUR (from the current position)
 * is for hosts whose files offer it too. */
#define HOST_FILE_SEEK_SET 0
#define HOST_FILE_SEEK_CUR 1
#define HOST_FILE_SEEK_END 2

struct HostFile {
    HostFileOtherFn reserved0; /* slot 0 */
    HostFileReadFn read;       /* slot 1 */
    HostFileOtherFn reserved2; /* slot 2 */
    HostFileSeekFn seek;       /* slot 3 */
    HostFileTellFn tell;       /* slot 4 */
    HostFileQueryFn query;     /* slot 5 */
    HostFileOtherFn reserved6; /* slot 6 */
    HostFileSeek64Fn seek64;   /* slot 7 */
    HostFileTell64Fn tell64;   /* slot 8 */
};

#ifdef __cplusplus
}
#endif

#endif /* ZAZID_HOST_FILE_H */
