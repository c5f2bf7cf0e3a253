// The limit rfxdump's CSV conversion is measured against: the least a
// converter of this format to CSV can do. It maps the file, finds the field
// table and walks the chain of data blocks itself, takes every value
// straight from the mapped bytes and writes it with rfxdump's own spelling
// (numbers, dates, integers, column names), so that its output is byte for
// byte rfxdump's CSV; bench/compare checks that with cmp.
//
// It reads what the benchmark files hold: a field table within the first
// page of its block and the value types 1, 2, 3, 18 and 33. Anything else,
// and every structure that lies outside the file, it refuses with a message
// instead of guessing.
//
// Usage: minimal_converter INPUT.rfx OUTPUT.csv
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/layout.h"
#include "conversion/date_texts.h"
#include "conversion/value_text.h"
#include "zazid/host/text_decoder.h"
#include "zazid/output.h"

namespace {

using namespace zazid;
using namespace zazid::layout;

// One byte less than the name field of SoFieldInfo, which leaves room for a terminating zero.
// readFields cuts longer names to this length.
constexpr size_t kMostNameBytes = sizeof(SoFieldInfo::name) - 1;
constexpr size_t kPieceSize = kTextPieceSize;
constexpr uint8_t kFirstNonAscii = 0x80;
// The buffer size at which writeBlock flushes. The test comes after each whole record, so the
// buffer can pass this size by one record; the constructor reserves twice as much so that ordinary
// records cause no reallocation.
constexpr size_t kWriteSize = 64 * 1024;
constexpr std::string_view kRecordEnd = "\r\n";

// The bytes that make CSV quote a field.
constexpr std::array<bool, 256> kForcesQuoting = [] {
    std::array<bool, 256> forces{};
    for (const char c : std::string_view(",\"\r\n")) forces[static_cast<unsigned char>(c)] = true;
    return forces;
}();

// Thrown by the checks below and caught in main, which prints the message and returns a failure
// status.
struct Failure {
    std::string message;
};

// A data block as readChain found it: its offset in the file, its size in bytes and its record
// count as stored. The count is signed, and a zero or negative one makes writeBlock write nothing.
struct DataBlock {
    uint32_t pos;
    uint32_t size;
    int16_t records;
};

// The file's bytes, read-only, with bounds-checked access.
class MappedBytes {
public:
    explicit MappedBytes(const char *path) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure{std::string(path) + ": " + std::strerror(errno)};
        struct stat status{};
        // mmap refuses a length of zero, so an empty file is turned away here. The descriptor is
        // closed by hand on this path because a constructor that throws gets no destructor call.
        if (fstat(fd, &status) != 0 || status.st_size == 0) {
            close(fd);
            throw Failure{std::string(path) + ": empty or unreadable"};
        }
        size_ = static_cast<size_t>(status.st_size);
        // MAP_POPULATE reads the pages in at once instead of faulting them in one by one during
        // the conversion.
        void *mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        if (mapped == MAP_FAILED) throw Failure{std::string(path) + ": cannot map it"};
        data_ = static_cast<const uint8_t *>(mapped);
    }
    ~MappedBytes() { munmap(const_cast<uint8_t *>(data_), size_); }
    // A copy would unmap the same range a second time.
    MappedBytes(const MappedBytes &) = delete;
    MappedBytes &operator=(const MappedBytes &) = delete;

    bool holds(uint64_t pos, uint64_t count) const {
        // Comparing with the space left, instead of adding pos and count, avoids overflow. In a
        // file of 100 bytes, pos 90 with count 20 fails because 20 is more than the 10 left.
        return pos <= size_ && count <= size_ - pos;
    }
    const uint8_t *at(uint64_t pos, uint64_t count) const {
        if (!holds(pos, count)) throw Failure{"a structure lies outside the file"};
        return data_ + pos;
    }
    uint8_t byte(uint64_t pos) const { return *at(pos, 1); }
    // Little-endian, put together from single bytes so that pos needs no alignment: the bytes 34
    // 12 (hex) give 0x1234.
    uint16_t word(uint64_t pos) const {
        const uint8_t *w = at(pos, 2);
        return static_cast<uint16_t>(w[0] | w[1] << 8);
    }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

uint32_t BlockSize(uint8_t exponent) {
    const int32_t size = BlockSizeForExponent(exponent);
    // A size of zero must not get through: FindBlock adds it to its position and would stay on the
    // same block for ever.
    if (size == 0) throw Failure{"a block is larger than 16 MB"};
    return static_cast<uint32_t>(size);
}

// The block numbered `wanted`, walking the chain of blocks from `from`.
uint32_t FindBlock(const MappedBytes &file, uint32_t from, uint16_t wanted) {
    // Blocks lie one after another, each as long as its own exponent says, so the walk steps by
    // that size until the number matches or the next header no longer fits in the file. The 64-bit
    // position keeps the sum from wrapping at 4 GB.
    uint64_t walk = from;
    while (file.holds(walk, kBlockRecCountOffset)) {
        if (file.word(walk + kBlockNumberOffset) == wanted) {
            return static_cast<uint32_t>(walk);
        }
        walk += BlockSize(file.byte(walk + kBlockExponentOffset));
    }
    throw Failure{"block " + std::to_string(wanted) + " is not in the file"};
}

// Holds a reference to the mapped file, which must outlive it, and a descriptor that the caller
// opens and closes.
class Converter {
public:
    Converter(const MappedBytes &file, int out) : file_(file), out_(out) {
        auto decoder = host::TextDecoder::Create(host::kDefaultEncoding);
        if (!decoder) throw Failure{decoder.error().message};
        decoder_.emplace(std::move(*decoder));
        buffer_.reserve(2 * kWriteSize);
    }

    void run() {
        // The fields come first, since writeBlock needs their types and the record length. Reading
        // the whole chain before any record means that a broken chain fails while the output is
        // still unwritten.
        readFields();
        readChain();
        writeHeader();
        for (const DataBlock &block : blocks_) writeBlock(block);
        flush();
    }

private:
    void readFields() {
        const uint32_t names = FindBlock(file_, kChainStart, file_.word(kHeaderFieldBlock));
        const uint16_t count = file_.word(names + kFieldCountOffset);
        const uint64_t boundary = uint64_t{names} + kPageSize;
        uint64_t entry = uint64_t{names} + kFirstFieldEntryOffset;
        recordLen_ = kRecordPrefix;
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t entryLength = file_.word(entry);
            // A name length of 0 or less is an empty name that takes no bytes.
            const auto signedLength = static_cast<int16_t>(file_.word(entry + kEntryNameLengthOffset));
            const uint64_t nameLength = signedLength > 0 ? uint64_t(signedLength) : 0;
            const uint64_t typeByte = entry + nameLength + kEntryTypeAfterName;
            if (typeByte > boundary) throw Failure{"the field table crosses a page"};
            // The stored name may be cut, but typeByte above uses the full length, so a long name
            // does not shift the rest of the entry.
            const size_t stored = std::min<size_t>(nameLength, kMostNameBytes);
            const auto *name = reinterpret_cast<const char *>(file_.at(entry + kEntryNameOffset, stored));
            host::FieldDefinition field;
            // The name also ends at its first zero byte, if it has one.
            field.name.assign(name, strnlen(name, stored));
            decoder_->decode(field.name, field.nameUtf8);
            fields_.push_back(std::move(field));
            const uint8_t type = file_.byte(typeByte);
            // A type of unknown width would make recordLen_ wrong and misplace every record, so it
            // is refused here.
            if (!KnownType(type)) throw Failure{"a field of type " + std::to_string(type)};
            types_.push_back(type);
            recordLen_ += static_cast<uint32_t>(StoredWidth(type));
            // The entry's own length leads to the next one, which skips whatever follows the type
            // byte.
            entry += entryLength;
            if (entry > boundary) throw Failure{"the field table crosses a page"};
        }
    }

    static bool KnownType(uint8_t type) {
        return type == kTypeText || type == kTypeNumber || type == kTypeDate ||
               type == kTypeInteger || type == kTypeLongText;
    }

    void readChain() {
        uint16_t wanted = file_.word(kHeaderFirstDataBlock);
        while (wanted != kEndOfChain) {
            // The limit also ends a chain whose links lead back to an earlier block.
            if (blocks_.size() == kMaxDataBlocks) throw Failure{"more than 99 data blocks"};
            // A link is a block number, not a position, so each one is looked up from the start of
            // the chain.
            const uint32_t pos = FindBlock(file_, kChainStart, wanted);
            blocks_.push_back({pos, BlockSize(file_.byte(pos + kBlockExponentOffset)),
                               static_cast<int16_t>(file_.word(pos + kBlockRecCountOffset))});
            wanted = file_.word(pos + kDataNextBlockOffset);
        }
    }

    void writeHeader() {
        const std::vector<std::string> columns = rfxdump::UniqueColumnNames(fields_);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) buffer_ += ',';
            appendText(columns[i]);
        }
        buffer_ += kRecordEnd;
    }

    void writeBlock(const DataBlock &block) {
        for (int r = 1; r <= block.records; ++r) {
            // Records are stored backwards from the end of the block. With a block at 2048 of 4096
            // bytes and records of 40 bytes, record 1 starts at 6104 and record 2 at 6064.
            const uint64_t slot = uint64_t{block.pos} + block.size - uint64_t(r) * recordLen_;
            // One bounds check covers all the values of the record, so writeRecord can step
            // through them unchecked.
            const uint8_t *values = file_.at(slot + kRecordPrefix,
                                             recordLen_ - kRecordPrefix);
            writeRecord(block.pos, values);
            if (buffer_.size() >= kWriteSize) flush();
        }
    }

    void writeRecord(uint32_t blockPos, const uint8_t *values) {
        const size_t lineStart = buffer_.size();
        for (size_t i = 0; i < types_.size(); ++i) {
            if (i > 0) buffer_ += ',';
            const uint8_t type = types_[i];
            switch (type) {
                case kTypeNumber: appendNumber(values); break;
                case kTypeDate: appendDate(Word(values)); break;
                case kTypeInteger: appendInteger(static_cast<int16_t>(Word(values))); break;
                case kTypeText: appendShortText(blockPos, Word(values)); break;
                case kTypeLongText: appendLongText(values); break;
                default: break;
            }
            // The same widths that readFields summed into recordLen_, so the pointer stays within
            // the checked range.
            values += StoredWidth(type);
        }
        // Happens when a lone column holds a null number, date or integer, which adds nothing;
        // with two columns the comma already fills the line.
        if (buffer_.size() == lineStart) buffer_ += "\"\"";  // a blank line would be no record
        buffer_ += kRecordEnd;
    }

    static uint16_t Word(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

    void appendNumber(const uint8_t *at) {
        if (IsNullNumber(at)) return;
        double number = 0;
        // Copied because the value may lie at an address not aligned for a double.
        std::memcpy(&number, at, sizeof number);
        rfxdump::AppendNumber(buffer_, number);
    }

    void appendDate(uint16_t day) {
        if (day == kNullDate) return;
        dates_.append(buffer_, day);
    }

    void appendInteger(int16_t integer) {
        if (integer == kNullInteger) return;
        rfxdump::AppendInteger(buffer_, integer);
    }

    void appendShortText(uint32_t blockPos, uint16_t offset) {
        if (offset <= kLastEmptyTextOffset) return appendText({});
        // The offset is signed and counts from the block's start, so 0xFFF0 means 16 bytes before
        // it. The check below stops a result before the file.
        const int64_t at = int64_t{blockPos} + static_cast<int16_t>(offset);
        if (at < 0) throw Failure{"a text lies before the start of the file"};
        const uint8_t length = file_.byte(static_cast<uint64_t>(at));
        const uint8_t *text = file_.at(static_cast<uint64_t>(at) + 1, length);
        appendText({reinterpret_cast<const char *>(text), length});
    }

    void appendLongText(const uint8_t *descriptor) {
        const auto block = static_cast<int16_t>(Word(descriptor));
        if (block == kInlineLongText) {
            const auto *text = reinterpret_cast<const char *>(descriptor + kInlineTextOffset);
            appendText({text, strnlen(text, kInlineTextMax)});
            return;
        }
        // The search starts at a position derived from the block number, not at the start of the
        // chain. The cast to unsigned keeps numbers above 32767 from turning negative: a stored -2
        // means block 65534.
        const uint32_t pos = FindBlock(file_, uint32_t(uint16_t(block)) * kLongTextNumberUnit,
                                       static_cast<uint16_t>(block));
        const auto length = static_cast<int16_t>(file_.word(pos + kLongTextLengthOffset));
        if (length <= 0) return appendText({});
        const uint8_t *text = file_.at(pos + kLongTextBytesOffset, static_cast<uint64_t>(length));
        // Pieces of 128 bytes; a control character that ends a piece is dropped.
        pieced_.clear();
        // A length of 300 gives pieces of 128, 128 and 44 bytes. Each loses at most its last byte,
        // and control characters elsewhere in a piece stay.
        for (size_t done = 0; done < static_cast<size_t>(length); done += kPieceSize) {
            size_t size = std::min(kPieceSize, static_cast<size_t>(length) - done);
            if (text[done + size - 1] < kFirstPrintable) --size;
            pieced_.append(reinterpret_cast<const char *>(text + done), size);
        }
        appendText(pieced_);
    }

    // One scan decides whether the text is ASCII and whether CSV quotes it.
    void appendText(std::string_view text) {
        if (text.empty()) {  // "" tells an empty text from no value
            buffer_ += "\"\"";
            return;
        }
        unsigned char seen = 0;
        bool quote = false;
        for (const char c : text) {
            seen |= static_cast<unsigned char>(c);
            quote |= kForcesQuoting[static_cast<unsigned char>(c)];
        }
        // The bytes were combined with OR, so the top bit is set exactly when some byte lies
        // beyond ASCII. Pure ASCII text skips the decoder.
        if (seen >= kFirstNonAscii) {
            decoder_->decode(text, decoded_);
            text = decoded_;
            // The first scan judged the undecoded bytes, so the decision is made again on the
            // UTF-8 text.
            quote = false;
            for (const char c : text) quote |= kForcesQuoting[static_cast<unsigned char>(c)];
        }
        if (!quote) {
            buffer_ += text;
            return;
        }
        buffer_ += '"';
        for (const char c : text) {
            // A quote inside a quoted field is doubled: say "hi" becomes "say ""hi""".
            if (c == '"') buffer_ += '"';
            buffer_ += c;
        }
        buffer_ += '"';
    }

    void flush() {
        size_t written = 0;
        while (written < buffer_.size()) {
            // write may take fewer bytes than offered, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated.
            const ssize_t n = write(out_, buffer_.data() + written, buffer_.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Failure{std::string("cannot write the output: ") + std::strerror(errno)};
            written += static_cast<size_t>(n);
        }
        buffer_.clear();
    }

    const MappedBytes &file_;
    int out_;
    // Optional because Create can fail; the constructor fills it or throws.
    std::optional<host::TextDecoder> decoder_;
    std::vector<host::FieldDefinition> fields_;
    // In the order of fields_, one type per column; writeRecord uses it to choose each value's
    // spelling and width.
    std::vector<uint8_t> types_;
    std::vector<DataBlock> blocks_;
    uint32_t recordLen_ = 0;
    const rfxdump::DateTexts dates_{SO_DATE_BASE_JULIAN_DAY};
    std::string buffer_;
    // pieced_ and decoded_ are scratch strings kept as members so that their memory is reused from
    // text to text.
    std::string pieced_;
    std::string decoded_;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_converter INPUT.rfx OUTPUT.csv\n");
        return EXIT_FAILURE;
    }
    try {
        // Mapped before the output is opened, so an unreadable input leaves an existing output
        // file untouched by O_TRUNC.
        const MappedBytes file(argv[1]);
        const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) throw Failure{std::string(argv[2]) + ": " + std::strerror(errno)};
        Converter(file, out).run();
        // Some file systems report a failed write only at close, so its result counts too.
        if (close(out) != 0) throw Failure{std::string(argv[2]) + ": " + std::strerror(errno)};
    } catch (const Failure &failure) {
        std::fprintf(stderr, "minimal_converter: %s: %s\n", argv[1], failure.message.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
