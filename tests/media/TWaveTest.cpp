/*
 * Checks TWave's loading and saving of RIFF WAVE files through standard streams, and its
 * length-prefixed stored form. Table-driven suites feed files built by the wavebytes helpers. One
 * table must load to a given format and data despite odd chunk orders, sizes and padding. The
 * other must fail with either EWaveStreamError or EReadError.
 */
#include "media/TWave.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "media/TWaveStream.h"
#include "tests/media/WaveBytes.h"

using namespace wavebytes;

namespace {

const Bytes kFormat = Pcm(11025, 8);
const Bytes kFormat16 = Pcm(22050, 16);
// Five samples, an odd count, so a file holding them ends on an odd offset.
const Bytes kSamples = {0x80, 0x90, 0xA0, 0x70, 0x60};

TWave Load(const Bytes& file) {
  std::istringstream in(AsString(file));
  TWave wave;
  wave.LoadFromStream(in);
  return wave;
}

struct ReadCase {
  const char* Name;
  Bytes File;
  Bytes Format;
  Bytes Data;
};

// Test names say which row failed; the bytes of the row would not.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

class RiffReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RiffReader, LoadsTheFormatAndTheSamples) {
  const ReadCase& c = GetParam();
  const TWave wave = Load(c.File);
  EXPECT_EQ(wave.Format(), c.Format);
  EXPECT_EQ(wave.Data(), c.Data);
}

// Each row pairs a built file with the format and data that loading must produce. An absent chunk
// loads as empty bytes, and a RIFF size field of zero or far too large leaves the result
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiffReader,
    ::testing::Values(
        ReadCase{"FmtThenData", Riff({{"fmt ", kFormat}, {"data", kSamples}}), kFormat, kSamples},
        ReadCase{"DataBeforeFmt", Riff({{"data", kSamples}, {"fmt ", kFormat}}), kFormat, kSamples},
        ReadCase{"OtherChunksBetween",
                 Riff({{"fmt ", kFormat}, {"LIST", AsBytes("INFOabcd")}, {"fact", {1, 0, 0, 0}}, {"data", kSamples}}),
                 kFormat, kSamples},
        ReadCase{"RiffSizeZero", Riff({{"fmt ", kFormat}, {"data", kSamples}}, 0u), kFormat, kSamples},
        ReadCase{"RiffSizeHuge", Riff({{"fmt ", kFormat}, {"data", kSamples}}, 0xFFFFFFF0u), kFormat, kSamples},
        ReadCase{"NoChunks", Riff({}), Bytes{}, Bytes{}},
        ReadCase{"NoFmt", Riff({{"data", kSamples}}), Bytes{}, kSamples},
        ReadCase{"NoData", Riff({{"fmt ", kFormat}}), kFormat, Bytes{}},
        ReadCase{"EmptyDataChunk", Riff({{"fmt ", kFormat}, {"data", {}}}), kFormat, Bytes{}},
        ReadCase{"LaterChunksReplaceEarlier",
                 Riff({{"fmt ", kFormat16}, {"data", {1, 2}}, {"fmt ", kFormat}, {"data", kSamples}}), kFormat,
                 kSamples},
        // An odd body at the very end, without a pad byte (how the stored clips end).
        ReadCase{"OddDataAtTheEnd", Riff({{"fmt ", kFormat}, {"data", {1, 2, 3}}}), kFormat, Bytes{1, 2, 3}},
        // Files written to the RIFF rule pad odd bodies; the walk must still find what follows.
        ReadCase{"PaddedOddChunkBeforeData",
                 Riff({{"fmt ", kFormat}, {"note", {'a', 'b', 'c'}, std::nullopt, true}, {"data", kSamples}}),
                 kFormat, kSamples},
        ReadCase{"UnpaddedOddChunkBeforeData",
                 Riff({{"fmt ", kFormat}, {"note", {'a', 'b', 'c'}}, {"data", kSamples}}), kFormat, kSamples},
        // A chunk whose size runs past the end ends the walk; what came before stays.
        ReadCase{"SkippedChunkPastTheEnd",
                 Riff({{"fmt ", kFormat}, {"data", kSamples}, {"junk", {1, 2}, 0x7FFFFFFFu}}), kFormat, kSamples}),
    [](const auto& info) { return std::string(info.param.Name); });

// seekg skips the six bytes of "prefix", and loading must begin there rather than at the stream's
// start.
TEST(RiffReader, StartsAtTheStreamsCurrentPosition) {
  const Bytes file = Riff({{"fmt ", kFormat}, {"data", kSamples}});
  std::istringstream in("prefix" + AsString(file));
  in.seekg(6);
  TWave wave;
  wave.LoadFromStream(in);
  EXPECT_EQ(wave.Format(), kFormat);
  EXPECT_EQ(wave.Data(), kSamples);
}

// WaveInvalid rows carry a wrong RIFF or WAVE identifier. The rest end early or claim more bytes
// than the stream holds.
struct BadCase {
  const char* Name;
  Bytes File;
  bool WaveInvalid;  // else the stream's read error
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Name; }

class RiffReaderRejects : public ::testing::TestWithParam<BadCase> {};

// The wave starts full so that the invalid-header rows can show loading clears it before raising;
// the read-error rows check only the exception.
TEST_P(RiffReaderRejects, RaisesAndNeverAllocatesWhatALyingSizeAsks) {
  const BadCase& c = GetParam();
  TWave wave;
  wave.SetFormat(kFormat);
  wave.SetData(kSamples);
  std::istringstream in(AsString(c.File));
  if (c.WaveInvalid) {
    try {
      wave.LoadFromStream(in);
      FAIL() << "no error";
    } catch (const EWaveStreamError& error) {
      EXPECT_STREQ(error.what(), "Wave is invalid");
    }
    EXPECT_TRUE(wave.Empty());
  } else {
    // A lying size must give the read error, not an attempt at a huge allocation.
    EXPECT_THROW(wave.LoadFromStream(in), EReadError);
  }
}

// Unlike SkippedChunkPastTheEnd above, an fmt or data chunk whose size runs past the end is a read
// error. FmtOneByteShort claims 17 bytes over a 16-byte body, and DataOneByteShort claims 6 over 5
// samples. ShortHeader stops two bytes into the RIFF size field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiffReaderRejects,
    ::testing::Values(
        BadCase{"NotRiff", Riff({{"fmt ", kFormat}, {"data", kSamples}}, std::nullopt, "RIFX"), true},
        BadCase{"NotWave", Riff({{"fmt ", kFormat}, {"data", kSamples}}, std::nullopt, "RIFF", "AVI "), true},
        BadCase{"EmptyStream", Bytes{}, false},
        BadCase{"ShortHeader", AsBytes("RIFF\x04\x00"), false},
        BadCase{"FmtSizeHuge", Riff({{"fmt ", kFormat, 0xFFFFFFF0u}}), false},
        BadCase{"FmtOneByteShort", Riff({{"fmt ", kFormat, 17u}}), false},
        BadCase{"DataSizeHuge", Riff({{"fmt ", kFormat}, {"data", kSamples, 0xFFFFFFF0u}}), false},
        BadCase{"DataOneByteShort", Riff({{"fmt ", kFormat}, {"data", kSamples, 6u}}), false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RiffWriter, WritesHeaderFormatAndDataWithTheirSizes) {
  TWave wave;
  wave.SetFormat(kFormat);
  wave.SetData({1, 2, 3});  // odd: no pad byte may follow
  std::ostringstream out;
  wave.SaveToStream(out);
  EXPECT_EQ(AsBytes(out.str()), Riff({{"fmt ", kFormat}, {"data", {1, 2, 3}}}));
  // 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header; the three samples follow
  // directly, giving 47.
  EXPECT_EQ(out.str().size(), 44u + 3u);
}

TEST(RiffWriter, WritesAtTheStreamsPositionAndReadsBack) {
  TWave wave;
  wave.SetFormat(kFormat16);
  wave.SetData({1, 2, 3, 4});
  std::stringstream stream;
  stream << "head";
  wave.SaveToStream(stream);
  const Bytes all = AsBytes(stream.str());
  ASSERT_EQ(all.size(), 4u + 44u + 4u);
  // With "head" taking 4 bytes the whole is 52 long, so the RIFF size field at offset 8 holds 52 -
  // 4 - 8 = 40. The data size field sits 40 bytes into the view (12 + 24 + 4).
  EXPECT_EQ(U32At(all, 4 + 4), all.size() - 4 - 8);  // RIFF size counts from the view's start
  EXPECT_EQ(U32At(all, 4 + 40), 4u);                // "data" size
  EXPECT_EQ(stream.tellp(), std::streampos(all.size()));  // left at the end

  // seekg moves only the get position, so reading starts at the RIFF header just past "head".
  stream.seekg(4);
  TWave back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.Format(), kFormat16);
  EXPECT_EQ(back.Data(), (Bytes{1, 2, 3, 4}));
}

TEST(RiffWriter, WritesNothingForAnEmptyFormatOrEmptyData) {
  TWave noFormat;
  noFormat.SetData(kSamples);
  TWave noData;
  noData.SetFormat(kFormat);
  // Saving needs both a format and data; lacking either, not even the RIFF header is written.
  for (const TWave& wave : {noFormat, noData, TWave()}) {
    std::ostringstream out;
    wave.SaveToStream(out);
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(TWave, AssignCopiesAndNoneEmpties) {
  TWave source;
  source.SetFormat(kFormat);
  source.SetData(kSamples);
  TWave copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Format(), kFormat);
  EXPECT_EQ(copy.Data(), kSamples);
  // A null source empties the copy instead of being refused.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Size(), 0u);
  EXPECT_EQ(copy.FormatSize(), 0u);
}

TEST(StoredData, IsALengthThenTheRiffFileAndReadsBack) {
  TWave wave;
  wave.SetFormat(kFormat);
  wave.SetData(kSamples);
  const Bytes stored = wave.StoredData();
  const Bytes riff = Riff({{"fmt ", kFormat}, {"data", kSamples}});
  ASSERT_EQ(stored.size(), 4 + riff.size());
  // The leading field is a 4-byte little-endian count of the RIFF bytes after it: here 44 + 5 =
  // 49, with no pad after the odd data.
  EXPECT_EQ(U32At(stored, 0), riff.size());
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), riff);

  TWave back;
  back.LoadFromStoredData(stored);
  EXPECT_EQ(back.Format(), kFormat);
  EXPECT_EQ(back.Data(), kSamples);
}

TEST(StoredData, AnEmptyClipIsStoredAsNothingAndReadsBackEmpty) {
  const Bytes stored = TWave().StoredData();
  // An empty wave saves no RIFF bytes, so only a zero count is stored.
  EXPECT_EQ(stored, (Bytes{0, 0, 0, 0}));
  TWave back;
  back.SetFormat(kFormat);
  // The format set first must be cleared by loading an empty value.
  back.LoadFromStoredData(stored);
  EXPECT_TRUE(back.Empty());
}

TEST(StoredData, ALengthPastTheValueIsAReadError) {
  Bytes stored = TWave().StoredData();
  // Byte 0 is the low byte of the little-endian count, so this announces 10 bytes.
  stored[0] = 10;  // ten bytes announced, none there
  TWave wave;
  EXPECT_THROW(wave.LoadFromStoredData(stored), EReadError);
  // Two bytes are too few even for the count itself.
  EXPECT_THROW(wave.LoadFromStoredData(Bytes{1, 0}), EReadError);
}

}  // namespace
