/*
 * The filter's exported entry points and data.
 *
 * Calling order for one database file:
 *   VwGetRtns / VwGetInfo       at any time
 *   VwAllocProc                 makes the instance record
 *   VwLocalUp                   makes the stream over the host's HostFile and
 *                               sets every output routine to SODummy
 *   VwSetUser, VwSetSoRtn       user words and output routines
 *   VwStreamOpen                reads the header, fields and block chain
 *   VwStreamSection             field definitions
 *   VwStreamRead                every record, or VwStreamReadRecord for one
 *   VwFreeProc, VwLocalDown     release the record and the stream
 *
 * Calls on different instances are independent; calls on one instance must
 * not overlap. The filter keeps no state outside the instance record and the
 * stream.
 */
#ifndef ZAZID_FILTER_H
#define ZAZID_FILTER_H

#include <stdint.h>

#include "host_file.h"
#include "output.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the host: the instance record and the buffered stream. */
typedef struct RfxProc RfxProc;
typedef struct RfxStream RfxStream;

/* ---- Identity ----------------------------------------------------------- */

#define RFX_FILTER_ID 1209
#define RFX_FORMAT_CODE 122
#define RFX_DISPLAY_NAME "Reflex 2.0 Database"

/* The identity record, 360 bytes. */
typedef struct RfxIdentity {
    uint16_t filterId;       /* 1209 */
    uint8_t formatCode;      /* 122 */
    char displayName[20];    /* "Reflex 2.0 Database" */
    uint8_t reserved[337];   /* zero */
} RfxIdentity;

extern const RfxIdentity VwRfxId;

/* Points at a NUL byte directly followed by the version marker
 * "ZAN_VER=..." and its own NUL: read as a string it is empty, the marker
 * starts at version + 1. */
extern const char *const version;

/* The part of the host's file record that VwStreamOpen fills. */
typedef struct RfxFileRecord {
    uint64_t format;          /* 0x000101000000007A: format code 122 in the low byte */
    uint8_t notWritten[16];   /* left as the host had it */
    char displayName[20];     /* "Reflex 2.0 Database" */
} RfxFileRecord;

/* ---- Entry table -------------------------------------------------------- */

/* Slots of the table VwGetRtns fills. The table has RFX_ENTRY_TABLE_SLOTS
 * pointer-sized slots, whatever the version. */
enum {
    RFX_ENTRY_STREAM_OPEN = 0,
    RFX_ENTRY_STREAM_SECTION = 1,
    RFX_ENTRY_STREAM_READ = 2,
    RFX_ENTRY_STREAM_TELL = 3,
    RFX_ENTRY_STREAM_SEEK = 4,
    RFX_ENTRY_GET_INFO = 5,
    RFX_ENTRY_GET_DATA = 6,
    RFX_ENTRY_SET_DATA = 7,
    RFX_ENTRY_LOCAL_UP = 8,
    RFX_ENTRY_LOCAL_DOWN = 9,
    RFX_ENTRY_ALLOC_PROC = 10,
    RFX_ENTRY_FREE_PROC = 11,
    RFX_ENTRY_SET_USER = 12,
    RFX_ENTRY_SET_SO_RTN = 13,
    RFX_ENTRY_STREAM_CLOSE = 14,
    RFX_ENTRY_STREAM_READ_RECORD = 17,
    RFX_ENTRY_DO_SPECIAL = 18, /* versions 19 and above */
    RFX_ENTRY_TABLE_SLOTS = 36
};

/* Information items of VwGetInfo. */
enum {
    RFX_INFO_DATA_LENGTH = 1,  /* 16-bit: bytes VwGetData / VwSetData copy */
    RFX_INFO_STATE_SIZE = 2,   /* 16-bit: size of the per-file state */
    RFX_INFO_FILTER_ID = 7,    /* 16-bit: RFX_FILTER_ID */
    RFX_INFO_BUILD_DATE = 8,   /* 12 bytes: "Mmm dd yyyy" and a NUL */
    RFX_INFO_BUILD_TIME = 9,   /* 9 bytes: "hh:mm:ss" and a NUL */
    RFX_INFO_BYTE_ORDER = 12,  /* 32-bit 0x12345678 */
    RFX_INFO_LAST = 13
};

/* The most fields and data blocks the filter's tables hold. */
#define RFX_MAX_FIELDS 250
#define RFX_MAX_DATA_BLOCKS 99

/* Results of VwStreamOpen. Hosts know two results, so every refusal is 9:
 * a database with more than RFX_MAX_FIELDS fields or RFX_MAX_DATA_BLOCKS data
 * blocks, and equally a file whose header, field table or chain of data
 * blocks the open cannot read (too short, a block size it refuses, a chain
 * that ends early). The reference host's structure check names the cause. */
enum {
    RFX_OPEN_OK = 0,
    RFX_OPEN_TOO_LARGE = 9 /* the open refused the file (see above) */
};

void VwGetRtns(void **table, uint32_t version);
int32_t VwGetInfo(void *area, uint32_t item);
void VwGetData(void *first, const void *second); /* 16 bytes second -> first */
void VwSetData(const void *first, void *second); /* 16 bytes first -> second */
void VwStreamClose(void);
int32_t VwDoSpecial(void);
void VwGetSectionData(void);
void VwSetSectionData(void);

/* ---- Instance record, stream and output binding ------------------------- */

RfxProc *VwAllocProc(void);
void VwFreeProc(RfxProc *proc);
void VwLocalUp(HostFile *file, RfxStream **streamOut, RfxProc *proc);
void VwLocalDown(RfxStream *stream, HostFile **fileOut);
void VwSetUser(void *user1, void *user2, RfxProc *proc);
void VwSetSoRtn(int32_t id, SoRoutine routine, RfxProc *proc);
/* Stands in every output slot the host has not bound; does nothing, gives 0. */
int32_t SODummy(void);

/* ---- Stream operations -------------------------------------------------- */

int32_t VwStreamTell(RfxStream *stream, uint32_t *position);
int32_t VwStreamSeek(RfxStream *stream, const uint32_t *position);
int32_t VwStreamOpen(RfxStream *stream, void *unused1, void *unused2, void *fileRecord,
                     RfxProc *proc);
int32_t VwStreamSection(RfxStream *stream, RfxProc *proc);
int32_t VwStreamRead(RfxStream *stream, RfxProc *proc);
int32_t VwStreamReadRecord(RfxStream *stream, uint32_t position, RfxProc *proc);

/* Entry point types, for hosts that call through the entry table. */
typedef void (*VwGetRtnsFn)(void **, uint32_t);
typedef int32_t (*VwGetInfoFn)(void *, uint32_t);
typedef void (*VwGetDataFn)(void *, const void *);
typedef void (*VwSetDataFn)(const void *, void *);
typedef void (*VwStreamCloseFn)(void);
typedef int32_t (*VwDoSpecialFn)(void);
typedef RfxProc *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(RfxProc *);
typedef void (*VwLocalUpFn)(HostFile *, RfxStream **, RfxProc *);
typedef void (*VwLocalDownFn)(RfxStream *, HostFile **);
typedef void (*VwSetUserFn)(void *, void *, RfxProc *);
typedef void (*VwSetSoRtnFn)(int32_t, SoRoutine, RfxProc *);
typedef int32_t (*VwStreamTellFn)(RfxStream *, uint32_t *);
typedef int32_t (*VwStreamSeekFn)(RfxStream *, const uint32_t *);
typedef int32_t (*VwStreamOpenFn)(RfxStream *, void *, void *, void *, RfxProc *);
typedef int32_t (*VwStreamSectionFn)(RfxStream *, RfxProc *);
typedef int32_t (*VwStreamReadFn)(RfxStream *, RfxProc *);
typedef int32_t (*VwStreamReadRecordFn)(RfxStream *, uint32_t, RfxProc *);

/* ---- Host services the filter needs from the host process --------------- */

/* A handle of a new block of at least size bytes, or 0. */
uintptr_t SYSNativeAlloc(uint32_t size);
/* The address of a handle's block, valid until it is unlocked. */
void *SYSNativeLock(uintptr_t handle);
int32_t SYSNativeUnlock(uintptr_t handle);
int32_t SYSNativeFree(uintptr_t handle);
/* Delivers global option `option` into the 16-byte area value16 (*size is
 * its length); 0 when delivered. The filter asks for option 112, the read
 * buffer size in kilobytes, as the first 32-bit word of the area. */
int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size);

#define RFX_OPTION_BUFFER_KB 112

#ifdef __cplusplus
}  /* extern "C" */

namespace zazid {

/* Binds `routine` as output routine Id of `proc` through the filter's
 * VwSetSoRtn (the exported one or the one from the entry table). Only a
 * routine of exactly the type of its id that is noexcept compiles, e.g.
 *
 *   extern "C" {
 *   static int32_t OnField(const void *value, void *user1, void *user2) noexcept;
 *   }
 *   zazid::Bind<SO_RTN_FIELD>(VwSetSoRtn, proc, &OnField);
 */
template <int Id>
inline void Bind(VwSetSoRtnFn setSoRtn, RfxProc *proc, HostRoutine<Id> routine) {
    setSoRtn(Id, reinterpret_cast<SoRoutine>(routine), proc);
}

}  // namespace zazid
#endif

#endif /* ZAZID_FILTER_H */
