// Where the decoder hands what it reads: the section's field definitions,
// each record's values and its break. Whoever drives the decoder fills in the
// routines it wants called and two context words that end every call; a
// routine left null is not called (and a record break then answers 0).
#pragma once

#include <cstdint>

#include "zazid/output.h"

namespace zazid {

struct DecoderOutput {
    SoRtnBreakFn recordBreak = nullptr;
    SoRtnFieldFn field = nullptr;
    SoRtnVarFieldFn firstPiece = nullptr;
    SoRtnVarFieldFn nextPiece = nullptr;
    SoRtnBeginFieldsFn beginFields = nullptr;
    SoRtnFieldInfoFn fieldInfo = nullptr;
    SoRtnEndFieldsFn endFields = nullptr;
    SoRtnSectionKindFn sectionKind = nullptr;
    SoRtnAbortFn abort = nullptr;
    SoRtnSectionAttrFn sectionAttr = nullptr;
    void *context1 = nullptr;
    void *context2 = nullptr;

    int32_t Break(int32_t kind, uint32_t position) const {
        return recordBreak != nullptr ? recordBreak(kind, position, context1, context2) : 0;
    }
    void Field(const void *value) const {
        if (field != nullptr) field(value, context1, context2);
    }
    void FirstPiece(const char *text, int32_t count, int32_t more) const {
        if (firstPiece != nullptr) firstPiece(text, count, more, context1, context2);
    }
    void NextPiece(const char *text, int32_t count, int32_t more) const {
        if (nextPiece != nullptr) nextPiece(text, count, more, context1, context2);
    }
    void BeginFields() const {
        if (beginFields != nullptr) beginFields(context1, context2);
    }
    void FieldInfo(const SoFieldInfo *info) const {
        if (fieldInfo != nullptr) fieldInfo(info, context1, context2);
    }
    void EndFields() const {
        if (endFields != nullptr) endFields(context1, context2);
    }
    void SectionKind(int32_t kind) const {
        if (sectionKind != nullptr) sectionKind(kind, 0, 0, context1, context2);
    }
    void Abort(int32_t code) const {
        if (abort != nullptr) abort(code, context1, context2);
    }
    void SectionAttr(int32_t attribute, int32_t value) const {
        if (sectionAttr != nullptr) sectionAttr(attribute, value, 0, 0, context1, context2);
    }
};

// Routines that do nothing and give 0, for the slots a record read finds
// null: calling one of them and calling no routine are the same to the host.
namespace unbound {
inline int32_t Break(int32_t, uint32_t, void *, void *) { return 0; }
inline int32_t Field(const void *, void *, void *) { return 0; }
inline int32_t Piece(const char *, int32_t, int32_t, void *, void *) { return 0; }
inline int32_t Abort(int32_t, void *, void *) { return 0; }
}  // namespace unbound

// The routines a record read calls, taken from a DecoderOutput once per
// read or loop, with a routine that does nothing in each slot left null, so
// that each call needs no test.
struct RecordRoutines {
    SoRtnBreakFn recordBreak;
    SoRtnFieldFn field;
    SoRtnVarFieldFn firstPiece;
    SoRtnVarFieldFn nextPiece;
    SoRtnAbortFn abort;
    void *context1;
    void *context2;

    explicit RecordRoutines(const DecoderOutput &out)
        : recordBreak(out.recordBreak != nullptr ? out.recordBreak : unbound::Break),
          field(out.field != nullptr ? out.field : unbound::Field),
          firstPiece(out.firstPiece != nullptr ? out.firstPiece : unbound::Piece),
          nextPiece(out.nextPiece != nullptr ? out.nextPiece : unbound::Piece),
          abort(out.abort != nullptr ? out.abort : unbound::Abort),
          context1(out.context1),
          context2(out.context2) {}

    int32_t Break(int32_t kind, uint32_t position) const {
        return recordBreak(kind, position, context1, context2);
    }
    void Field(const void *value) const { field(value, context1, context2); }
    void FirstPiece(const char *text, int32_t count, int32_t more) const {
        firstPiece(text, count, more, context1, context2);
    }
    void NextPiece(const char *text, int32_t count, int32_t more) const {
        nextPiece(text, count, more, context1, context2);
    }
    void Abort(int32_t code) const { abort(code, context1, context2); }
};

}  // namespace zazid
