/*
 * Checks TWaveStream, a view onto the data chunk of a RIFF WAVE file inside a caller's standard
 * stream. After Open in read mode the format and data size are known, and positions count from the
 * data body. Write mode needs a format before Open, and Close or the destructor fill in the sizes.
 */
#include "media/TWaveStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/media/WaveBytes.h"

using namespace wavebytes;

namespace {

const Bytes kFormat = Pcm(22050, 8);

// Other exception types are not caught, so they surface as a test error rather than as a message
// mismatch.
void ExpectWaveStreamError(const std::function<void()>& call, const char* message) {
  try {
    call();
    FAIL() << "no error, expected " << message;
  } catch (const EWaveStreamError& error) {
    EXPECT_STREQ(error.what(), message);
  }
}

TEST(TWaveStream, OpeningTwiceIsRefused) {
  std::istringstream in(AsString(Riff({{"fmt ", kFormat}, {"data", {1, 2}}})));
  TWaveStream reader(in);
  reader.Open(TWaveStreamMode::Read);
  ExpectWaveStreamError([&] { reader.Open(TWaveStreamMode::Read); }, "Stream is already open");

  std::ostringstream out;
  TWaveStream writer(out);
  writer.SetFormat(kFormat);
  writer.Open(TWaveStreamMode::Write);
  ExpectWaveStreamError([&] { writer.Open(TWaveStreamMode::Write); }, "Stream is already open");
}

TEST(TWaveStream, WritingWithoutAFormatIsRefused) {
  std::ostringstream out;
  TWaveStream writer(out);
  ExpectWaveStreamError([&] { writer.Open(TWaveStreamMode::Write); }, "Format is invalid");
  EXPECT_TRUE(out.str().empty());
}

TEST(TWaveStream, ReadingOrWritingAViewThatIsNotOpenIsRefused) {
  std::stringstream stream;
  TWaveStream view(stream);
  uint8_t byte = 0;
  ExpectWaveStreamError([&] { view.Read(&byte, 1); }, "Stream not opened");
  ExpectWaveStreamError([&] { view.Write(&byte, 1); }, "Stream not opened");
  EXPECT_EQ(view.Size(), 0);
}

TEST(TWaveStream, AReadingViewIsTheDataChunk) {
  std::istringstream in(AsString(Riff({{"fmt ", kFormat}, {"LIST", {9, 9}}, {"data", {1, 2, 3, 4}}})));
  TWaveStream view(in);
  view.Open(TWaveStreamMode::Read);
  EXPECT_EQ(view.Format(), kFormat);
  EXPECT_EQ(view.Size(), 4);
  // The data body starts 54 bytes in: 12 for the RIFF header, 24 for the fmt chunk (8 header bytes
  // plus 16), 10 for the skipped LIST chunk and 8 for the data header.
  EXPECT_EQ(view.DataPosition(), 12 + 24 + 10 + 8);

  uint8_t buffer[8] = {};
  // From position 1, Read hands back the 3 bytes left of the 8 asked. ReadBuffer wants its full
  // count, so asking for one byte at the end throws.
  view.SetPosition(1);
  EXPECT_EQ(view.Read(buffer, 8), 3);  // never past the data
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[2], 4);
  EXPECT_EQ(view.Position(), 4);
  EXPECT_THROW(view.ReadBuffer(buffer, 1), EReadError);
}

TEST(TWaveStream, ReadingPastAShortStreamIsAReadError) {
  // The data chunk claims more bytes than the stream holds.
  std::istringstream in(AsString(Riff({{"fmt ", kFormat}, {"data", {1, 2}, 100u}})));
  TWaveStream view(in);
  view.Open(TWaveStreamMode::Read);
  // Size reports the chunk's size field, not the 2 bytes actually present.
  EXPECT_EQ(view.Size(), 100);
  uint8_t buffer[100];
  EXPECT_THROW(view.ReadBuffer(buffer, 100), EReadError);
}

TEST(TWaveStream, ClosingAWritingViewFillsInTheSizes) {
  std::ostringstream out;
  // Two bytes ahead of the view show that it writes from the stream's current position, not from
  // zero.
  out << "ab";
  {
    TWaveStream view(out);
    view.SetFormat(kFormat);
    view.Open(TWaveStreamMode::Write);
    EXPECT_EQ(view.Size(), 0);
    view.WriteBuffer("\x01\x02\x03", 3);
    EXPECT_EQ(view.Size(), 3);
    // Positions are relative to the data body, so this replaces the second sample and the data
    // does not grow.
    view.SetPosition(1);
    view.WriteBuffer("\x09", 1);  // overwrites inside the data
    EXPECT_EQ(view.Size(), 3);
    view.Close();
    EXPECT_FALSE(view.Opened());
  }
  const Bytes all = AsBytes(out.str());
  EXPECT_EQ(Bytes(all.begin() + 2, all.end()), Riff({{"fmt ", kFormat}, {"data", {1, 9, 3}}}));
  // Close leaves the put position after the last byte, not at the size fields it filled in.
  EXPECT_EQ(out.tellp(), std::streampos(all.size()));
}

TEST(TWaveStream, DestroyingAWritingViewAlsoFillsInTheSizes) {
  std::ostringstream out;
  {
    TWaveStream view(out);
    view.SetFormat(kFormat);
    view.Open(TWaveStreamMode::Write);
    view.WriteBuffer("\x05\x06", 2);
  }
  EXPECT_EQ(AsBytes(out.str()), Riff({{"fmt ", kFormat}, {"data", {5, 6}}}));
}

}  // namespace
