/*
 * Checks decoding of code page bytes to UTF-8, along with the count of bytes that a page leaves
 * undefined. A decoder is created by encoding name, which can fail, and then decodes text after
 * text into a string the caller supplies. It carries its running counts with it, also when moved.
 * The tests therefore look at single texts, at sequences through one decoder, at moved decoders
 * and at many decoders working on several threads.
 */
#include "zazid/host/text_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zazid::host {
namespace {

struct DecodeCase {
    const char *encoding;
    std::string bytes;
    std::string utf8;
    uint64_t undefinedBytes = 0;  // bytes the code page does not define
};

// Each case gets a new decoder, so the counts compared below belong to that one text.
TEST(TextDecoderTest, DecodesEachCodePageToUtf8) {
    const DecodeCase cases[] = {
        {"CP437", "Plain ASCII, 123", "Plain ASCII, 123"},
        {"CP437", "M\x81ller", "M\xC3\xBCller"},                 // u-umlaut
        {"CP437", "Stra\xE1" "e", "Stra\xC3\x9F" "e"},           // sharp s
        {"CP437", "\xB0\xC9\xCD", "\xE2\x96\x91\xE2\x95\x94\xE2\x95\x90"},  // box drawing
        {"cp437", "\x82", "\xC3\xA9"},                          // names in any case
        {"CP850", "\xD0", "\xC3\xB0"},
        {"CP1252", "\x80 5", "\xE2\x82\xAC 5"},                 // euro sign
        {"CP1252", "\x81 \x8D\x8F", "\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD", 3},  // not in the page
        {"raw", "M\x81ller", "M\x81ller"},
        {"RAW", std::string("\xFF\x00z", 3), std::string("\xFF\x00z", 3)},
        {"UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b", 1},         // undefined byte: U+FFFD
        {"UTF-8", "ends in \xC3", "ends in \xEF\xBF\xBD", 1},   // cut sequence
        {"CP437", std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {"CP437", "", ""},
        {"IBM037", "A", "\xC2\xA0"},                        // ASCII bytes that mean other letters
        {"UTF-7", "a+AOQ-b", "a\xC3\xA4" "b"},                // ASCII with a shifted sequence
    };
    for (const DecodeCase &test : cases) {
        Result<TextDecoder> decoder = TextDecoder::Create(test.encoding);
        ASSERT_TRUE(decoder.ok()) << test.encoding;
        // The output string starts filled to show that decode() replaces its content rather than
        // appending, even when the input is empty.
        std::string utf8 = "left over";
        decoder->decode(test.bytes, utf8);
        EXPECT_EQ(utf8, test.utf8) << test.encoding << " \"" << test.bytes << "\"";
        EXPECT_EQ(decoder->undefined().bytes, test.undefinedBytes) << test.encoding;
        // A text counts once however many undefined bytes it holds: the CP1252 case with three of
        // them gives bytes 3 and texts 1.
        EXPECT_EQ(decoder->undefined().texts, test.undefinedBytes == 0 ? 0u : 1u) << test.encoding;
    }
}

TEST(TextDecoderTest, UndefinedBytesAddUpOverTextsAndStayWithAMovedDecoder) {
    Result<TextDecoder> decoder = TextDecoder::Create("CP1252");
    ASSERT_TRUE(decoder.ok());
    std::string utf8;
    // Adds 2 bytes in the first text and 1 in the last. "plain" adds none, and neither does E9,
    // which CP1252 defines as e-acute.
    for (const char *text : {"\x81\x81", "plain", "caf\xE9", "x\x90"}) decoder->decode(text, utf8);
    TextDecoder moved = std::move(*decoder);
    // Brings the totals to 2 + 1 + 1 = 4 bytes in 3 texts, which holds only if the move took the
    // earlier counts along.
    moved.decode("\x9D", utf8);
    EXPECT_EQ(moved.undefined().bytes, 4u);
    EXPECT_EQ(moved.undefined().texts, 3u);
}

TEST(TextDecoderTest, LongTextsAndRepeatedUseDecodeWhole) {
    Result<TextDecoder> decoder = TextDecoder::Create("CP437");
    ASSERT_TRUE(decoder.ok());
    // The output is three times as long as the input, 1000 bytes to 3000, so a buffer sized by the
    // input alone would cut it short. The second round shows that nothing stays behind from the
    // first.
    const std::string bytes(1000, '\xDB');  // full block, 3 UTF-8 bytes each
    std::string utf8;
    for (int round = 0; round < 2; ++round) {
        decoder->decode(bytes, utf8);
        ASSERT_EQ(utf8.size(), 3000u);
        EXPECT_EQ(utf8.substr(0, 3), "\xE2\x96\x88");
    }
}

// Switches between pure ASCII and other texts on one decoder, so a result left from the previous
// text would show. The second round also puts "plain" after the empty text.
TEST(TextDecoderTest, AsciiAndOtherTextsInTurnEachDecodeToTheirOwnUtf8) {
    const std::pair<std::string, std::string> texts[] = {
        {"plain", "plain"},
        {"M\x81ller", "M\xC3\xBCller"},
        {"plain again", "plain again"},
        {std::string("\x7F\x01", 2), "\x7F\x01"},
        {"\xDB", "\xE2\x96\x88"},
        {"", ""},
    };
    Result<TextDecoder> decoder = TextDecoder::Create("CP437");
    ASSERT_TRUE(decoder.ok());
    Result<TextDecoder> moved = std::move(decoder);  // a moved decoder keeps working the same
    std::string utf8;
    for (int round = 0; round < 2; ++round) {
        for (const auto &[bytes, expected] : texts) {
            moved->decode(bytes, utf8);
            EXPECT_EQ(utf8, expected) << bytes;
        }
    }
}

// Decoders share the converters the process made for their encoding; each
// decoder alive must still have one of its own, or texts decoded on several
// threads at once (UTF-7 keeps state within a text) come out mixed.
TEST(TextDecoderTest, DecodersMadeAndUsedOnManyThreadsAtOnceEachDecodeAlone) {
    constexpr int kThreads = 8;
    constexpr int kDecodersPerThread = 50;
    // The long runs around the shifted UTF-7 sequence make each decode last longer, giving threads
    // more chance to overlap. The IBM037 bytes C1 C2 are the letters A and B.
    const std::pair<const char *, std::pair<std::string, std::string>> kWork[] = {
        {"UTF-7", {std::string(200, 'x') + "+AOQA9gD8-" + std::string(200, 'y'),
                   std::string(200, 'x') + "\xC3\xA4\xC3\xB6\xC3\xBC" + std::string(200, 'y')}},
        {"CP437", {"M\x81ller", "M\xC3\xBCller"}},
        {"IBM037", {"\xC1\xC2", "AB"}},
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // other locals are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::string utf8;
            for (int n = 0; n < kDecodersPerThread; ++n) {
                // Neighbouring threads start one entry apart, so different encodings are in use at
                // once, while threads 0, 3 and 6 compete for the same one.
                const auto &[encoding, text] = kWork[(t + n) % std::size(kWork)];
                Result<TextDecoder> decoder = TextDecoder::Create(encoding);
                if (!decoder.ok()) {
                    ++wrong;
                    // A failed Result holds no decoder to use, so the round is counted as wrong
                    // and skipped.
                    continue;
                }
                for (int round = 0; round < 3; ++round) {
                    decoder->decode(text.first, utf8);
                    if (utf8 != text.second) ++wrong;
                }
            }
        });
    }
    // All threads must end before the counter is read, or late mismatches would be missed.
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TextDecoderTest, UnknownEncodingIsAnErrorThatNamesIt) {
    Result<TextDecoder> decoder = TextDecoder::Create("NO-SUCH-PAGE");
    // Stops the test here if a decoder was made after all, since error() is meaningful only on
    // failure.
    ASSERT_FALSE(decoder.ok());
    EXPECT_NE(decoder.error().message.find("NO-SUCH-PAGE"), std::string::npos);
}

}  // namespace
}  // namespace zazid::host
