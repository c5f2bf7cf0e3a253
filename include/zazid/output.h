/*
 * The output routines through which the filter hands a database to the host.
 *
 * The host binds each routine by its id with VwSetSoRtn. Every call ends with
 * the two user words given to VwSetUser. Integer arguments are 32-bit. A
 * pointer passed by the filter points into the filter's own storage and is
 * valid only during the call. Only the result of SoRtnBreak is read.
 *
 * A routine must not let an exception out: the filter's frames are not to be
 * unwound. C++ hosts bind through zazid::Bind (zazid/filter.h), which takes
 * only noexcept routines of exactly the type of their id.
 */
#ifndef ZAZID_OUTPUT_H
#define ZAZID_OUTPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ids of the output routines the filter calls. Ids 1 to 150, except 119 and
 * 120, can be bound; the others are never called. */
enum {
    SO_RTN_BREAK = 5,
    SO_RTN_FIELD = 9,
    SO_RTN_VAR_FIELD = 10,
    SO_RTN_MORE_VAR_FIELD = 11,
    SO_RTN_BEGIN_FIELDS = 13,
    SO_RTN_FIELD_INFO = 15,
    SO_RTN_END_FIELDS = 17,
    SO_RTN_SECTION_KIND = 18,
    SO_RTN_ABORT = 20,
    SO_RTN_SECTION_ATTR = 99
};

/* Break kinds. */
enum {
    SO_BREAK_END_OF_DATA = 2, /* after the last record; position 0 */
    SO_BREAK_RECORD = 5       /* after each record; position below */
};

/* The position a record break carries. After a direct VwStreamReadRecord it
 * is the position the host gave. In the record loop of VwStreamRead it is the
 * position reached before the record: for record k of entry e it names entry
 * e, record k - 1 (in the order of RFX_RECORD_POS), so the record just closed
 * is that record number plus one. Handed back to a direct read it names the
 * record before, and (e, 0) names no record at all: a direct read refuses it
 * with SoRtnAbort. */

/* What a record break answers: 0 reads on, any other value ends the record
 * loop after this record (without the end-of-data break). */
#define SO_BREAK_CONTINUE 0
#define SO_BREAK_STOP 1

/* Texts reach the host in pieces of at most this many bytes. */
#define SO_TEXT_PIECE_BYTES 128

/* The one section kind, attribute and abort code the filter sends. */
#define SO_SECTION_KIND_DATABASE 2
#define SO_SECTION_ATTR_DATE_BASE 84
/* Julian day number of 31 December 1899: day value d is Julian day
 * SO_DATE_BASE_JULIAN_DAY + d, so d = 1 is 1 January 1900. */
#define SO_DATE_BASE_JULIAN_DAY 2415020
#define SO_ABORT_BAD_RECORD 9

/* A record position: the record number (from 1) in bits 0-15 and the index
 * entry number (from 0) in bits 16-31, each a signed 16-bit number. */
#define RFX_RECORD_POS(entry, record) \
    ((uint32_t)(((uint32_t)(uint16_t)(entry) << 16) | (uint16_t)(record)))

/* SoFieldInfo.subtype of a date field; an integer field, which shares the
 * type code SO_FIELD_TYPE_INTEGER_OR_DATE, has subtype 0. */
#define SO_DATE_SUBTYPE 6

/* SoFieldInfo.typeCode values. */
enum {
    SO_FIELD_TYPE_INTEGER_OR_DATE = 0,
    SO_FIELD_TYPE_NUMBER = 4,
    SO_FIELD_TYPE_OTHER = 10,
    SO_FIELD_TYPE_TEXT = 12
};

/* The definition of one field, handed to SoRtnFieldInfo. */
typedef struct SoFieldInfo {
    uint32_t size;         /* 68 */
    int32_t width;         /* display width */
    char name[40];         /* at most 39 bytes as stored, then a NUL */
    uint32_t typeCode;     /* SO_FIELD_TYPE_... */
    uint32_t subtype;      /* number or date kind */
    uint32_t displayFlags; /* number or date display bits */
    uint32_t displayParam; /* decimals, or a date display parameter */
    uint32_t alignment;    /* 1, 2 or 3, from the field's alignment byte */
} SoFieldInfo;

typedef int32_t (*SoRtnBreakFn)(int32_t kind, uint32_t position, void *user1, void *user2);
/* value: 8 bytes of an IEEE 754 double for a number, a native int32_t for a
 * date or an integer, null for a field without a value. */
typedef int32_t (*SoRtnFieldFn)(const void *value, void *user1, void *user2);
/* A piece of text of count bytes (0 to SO_TEXT_PIECE_BYTES); more is 1 when
 * a further piece of the same value follows through SoRtnMoreVarField. */
typedef int32_t (*SoRtnVarFieldFn)(const char *text, int32_t count, int32_t more, void *user1,
                                   void *user2);
typedef int32_t (*SoRtnBeginFieldsFn)(void *user1, void *user2);
typedef int32_t (*SoRtnEndFieldsFn)(void *user1, void *user2);
typedef int32_t (*SoRtnFieldInfoFn)(const SoFieldInfo *info, void *user1, void *user2);
typedef int32_t (*SoRtnSectionKindFn)(int32_t kind, int32_t zero1, int32_t zero2, void *user1,
                                      void *user2);
typedef int32_t (*SoRtnAbortFn)(int32_t code, void *user1, void *user2);
typedef int32_t (*SoRtnSectionAttrFn)(int32_t attribute, int32_t value, int32_t zero1,
                                      int32_t zero2, void *user1, void *user2);

/* The type in which VwSetSoRtn receives any routine. */
typedef void (*SoRoutine)(void);

#ifdef __cplusplus
}  /* extern "C" */

namespace zazid {

/* The function type of each output routine the filter calls, by its id.
 * Ids the filter never calls have no type. */
template <int Id>
struct RoutineTraits;
template <> struct RoutineTraits<SO_RTN_BREAK> { using Type = SoRtnBreakFn; };
template <> struct RoutineTraits<SO_RTN_FIELD> { using Type = SoRtnFieldFn; };
template <> struct RoutineTraits<SO_RTN_VAR_FIELD> { using Type = SoRtnVarFieldFn; };
template <> struct RoutineTraits<SO_RTN_MORE_VAR_FIELD> { using Type = SoRtnVarFieldFn; };
template <> struct RoutineTraits<SO_RTN_BEGIN_FIELDS> { using Type = SoRtnBeginFieldsFn; };
template <> struct RoutineTraits<SO_RTN_FIELD_INFO> { using Type = SoRtnFieldInfoFn; };
template <> struct RoutineTraits<SO_RTN_END_FIELDS> { using Type = SoRtnEndFieldsFn; };
template <> struct RoutineTraits<SO_RTN_SECTION_KIND> { using Type = SoRtnSectionKindFn; };
template <> struct RoutineTraits<SO_RTN_ABORT> { using Type = SoRtnAbortFn; };
template <> struct RoutineTraits<SO_RTN_SECTION_ATTR> { using Type = SoRtnSectionAttrFn; };

template <int Id>
using RoutineType = typename RoutineTraits<Id>::Type;

/* The same type for a routine that throws nothing, the only kind a host may
 * bind: an exception must never unwind through the filter's frames. */
template <typename Routine>
struct NothrowRoutineOf;
template <typename Result, typename... Args>
struct NothrowRoutineOf<Result (*)(Args...)> {
    using Type = Result (*)(Args...) noexcept;
};

template <int Id>
using HostRoutine = typename NothrowRoutineOf<RoutineType<Id>>::Type;

}  // namespace zazid
#endif

#endif /* ZAZID_OUTPUT_H */
