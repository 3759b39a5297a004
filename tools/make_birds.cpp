// Synthesises the six stored bird calls and writes them as PCM RIFF WAVE clips in their fixed
// formats and lengths.
//
//   make_birds [--cpp FILE] [--wav-dir DIR]
//
// --cpp writes a C++ source defining StoredBirdClips() (media/BirdClips.h): per clip the
// stored form of a form description's "Wave.WAVE" value, a 4-byte little-endian length and
// then the whole RIFF file. --wav-dir writes bird0.wav ... bird5.wav for listening.
//
// Each call is a score of notes. A note is a whistle whose pitch glides smoothly through a
// few points (on a log scale, the way bird syllables sweep), with a soft raised-cosine
// envelope, a little vibrato, a few weak harmonics, optional amplitude buzz and some breath
// noise around its pitch. A short outdoor echo is added, then the clip is normalised and
// quantised. Everything comes from fixed seeds, so every build embeds the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/TWave.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One syllable or whistle of a call.
struct Note {
  double Start = 0;                      // seconds from the clip's start
  double Length = 0.1;                   // seconds
  std::vector<double> Pitch;             // Hz at evenly spaced points over the note
  double Amplitude = 1.0;
  double Attack = 0.15;                  // fractions of the length
  double Release = 0.35;
  double VibratoHz = 0, VibratoDepth = 0;  // depth as a fraction of the pitch
  std::vector<double> Harmonics = {1.0, 0.08, 0.02};  // relative levels of harmonics 1, 2, 3...
  double BuzzHz = 0, BuzzDepth = 0;      // amplitude modulation of buzzy notes
  double Breath = 0.03;                  // narrow-band noise around the pitch
  double Skew = 0;                       // > 0 puts the loudest part earlier in the note
};

struct Clip {
  uint32_t Rate;
  uint16_t Bits;
  size_t Samples;
  uint32_t Seed;
  double Echo;  // level of the outdoor echo
  std::vector<Note> Notes;
};

// Deterministic uniform numbers in [-1, 1) from the generator's raw output.
class Noise {
 public:
  explicit Noise(uint32_t seed) : Engine(seed) {}
  double Next() { return double(Engine()) / 2147483648.0 - 1.0; }

 private:
  std::mt19937 Engine;
};

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Pitch at position u (0..1) through the note's points, eased between neighbours on a log
// scale so that glides start and end softly.
double PitchAt(const std::vector<double>& points, double u) {
  if (points.size() == 1) return points[0];
  const double x = std::clamp(u, 0.0, 1.0) * double(points.size() - 1);
  const size_t i = std::min(size_t(x), points.size() - 2);
  const double t = Smooth(x - double(i));
  return std::exp(std::log(points[i]) * (1.0 - t) + std::log(points[i + 1]) * t);
}

double Envelope(const Note& note, double u) {
  double e = 1.0;
  if (u < note.Attack) e = 0.5 - 0.5 * std::cos(kPi * u / note.Attack);
  const double tail = 1.0 - u;
  if (tail < note.Release) e *= 0.5 - 0.5 * std::cos(kPi * tail / note.Release);
  // A slight fall through the note, as breath runs out.
  e *= 1.0 - note.Skew * u;
  return std::max(e, 0.0);
}

void RenderNote(const Note& note, uint32_t rate, Noise& noise, std::vector<double>& out) {
  const size_t first = size_t(note.Start * rate);
  const size_t count = size_t(note.Length * rate);
  const double nyquist = rate / 2.0;
  double phase = 0, vibratoPhase = noise.Next() * kPi, buzzPhase = 0;
  double breathLow = 0, breathLower = 0;
  // The breath's bandwidth: a two-pole low-pass of about 250 Hz, shifted up to the pitch.
  const double k = 1.0 - std::exp(-2.0 * kPi * 250.0 / rate);
  for (size_t n = 0; n < count && first + n < out.size(); ++n) {
    const double u = double(n) / double(count);
    const double vibrato = 1.0 + note.VibratoDepth * std::sin(vibratoPhase);
    const double f = PitchAt(note.Pitch, u) * vibrato;
    phase += 2.0 * kPi * f / rate;
    vibratoPhase += 2.0 * kPi * note.VibratoHz / rate;
    buzzPhase += 2.0 * kPi * note.BuzzHz / rate;

    double tone = 0;
    for (size_t h = 0; h < note.Harmonics.size(); ++h) {
      const double hf = f * double(h + 1);
      // Harmonics fade out before the Nyquist limit instead of folding back as whistles.
      const double keep = std::clamp((0.92 * nyquist - hf) / (0.12 * nyquist), 0.0, 1.0);
      tone += note.Harmonics[h] * keep * std::sin(phase * double(h + 1));
    }
    breathLow += k * (noise.Next() - breathLow);
    breathLower += k * (breathLow - breathLower);
    tone += note.Breath * 6.0 * breathLower * std::cos(phase);

    const double buzz = 1.0 - note.BuzzDepth * (0.5 + 0.5 * std::cos(buzzPhase));
    out[first + n] += note.Amplitude * Envelope(note, u) * buzz * tone;
  }
}

// A small outdoor space: a few early reflections from the shore and trees and a soft,
// darkened tail from a feedback delay.
void AddEcho(std::vector<double>& samples, uint32_t rate, double level) {
  if (level <= 0) return;
  const std::vector<double> dry = samples;
  const struct {
    double Delay, Gain;
  } taps[] = {{0.019, 0.45}, {0.031, 0.33}, {0.047, 0.25}, {0.067, 0.17}};
  for (const auto& tap : taps) {
    const size_t d = size_t(tap.Delay * rate);
    for (size_t i = d; i < samples.size(); ++i) samples[i] += level * tap.Gain * dry[i - d];
  }
  const size_t d = size_t(0.083 * rate);
  std::vector<double> tail(samples.size(), 0.0);
  double low = 0;
  const double k = 1.0 - std::exp(-2.0 * kPi * 1800.0 / rate);
  for (size_t i = d; i < samples.size(); ++i) {
    low += k * (dry[i - d] + 0.45 * tail[i - d] - low);
    tail[i] = low;
    samples[i] += level * 0.35 * tail[i];
  }
}

std::vector<uint8_t> Quantise(std::vector<double> samples, uint16_t bits) {
  // A short fade at both ends so that the clip never starts or stops with a click.
  const size_t fade = std::min<size_t>(64, samples.size() / 2);
  for (size_t i = 0; i < fade; ++i) {
    const double g = double(i) / double(fade);
    samples[i] *= g;
    samples[samples.size() - 1 - i] *= g;
  }
  double peak = 0;
  for (double s : samples) peak = std::max(peak, std::abs(s));
  const double gain = peak > 0 ? 0.84 / peak : 0.0;  // about -1.5 dB of full scale
  std::vector<uint8_t> bytes;
  if (bits == 8) {
    bytes.reserve(samples.size());
    for (double s : samples) bytes.push_back(uint8_t(std::clamp(std::lround(128.0 + 127.0 * gain * s), 0L, 255L)));
  } else {
    bytes.reserve(samples.size() * 2);
    for (double s : samples) {
      const auto v = int16_t(std::clamp(std::lround(32767.0 * gain * s), -32768L, 32767L));
      bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
      bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return bytes;
}

TWave Render(const Clip& clip) {
  std::vector<double> samples(clip.Samples, 0.0);
  Noise noise(clip.Seed);
  for (const Note& note : clip.Notes) RenderNote(note, clip.Rate, noise, samples);
  AddEcho(samples, clip.Rate, clip.Echo);
  TWave wave;
  wave.SetPCMFormat(clip.Rate, clip.Bits, 1);
  wave.SetData(Quantise(std::move(samples), clip.Bits));
  return wave;
}

Note Whistle(double start, double length, std::vector<double> pitch, double amplitude = 1.0) {
  Note n;
  n.Start = start;
  n.Length = length;
  n.Pitch = std::move(pitch);
  n.Amplitude = amplitude;
  return n;
}

// Item 0: a sparrow's song. Three clear introductory notes that slur downwards, a held
// whistle, a buzzy trill, and a falling note to end.
Clip SparrowSong() {
  Clip c{22050, 8, 40832, 0x5a11u, 0.18, {}};
  for (int i = 0; i < 3; ++i) {
    Note n = Whistle(0.04 + 0.17 * i, 0.10, {5100, 4300, 3300}, 0.75 + 0.1 * i);
    n.Attack = 0.08;
    n.Release = 0.5;
    n.Harmonics = {1.0, 0.12, 0.03};
    c.Notes.push_back(n);
  }
  Note held = Whistle(0.56, 0.30, {2650, 2900, 2850}, 0.9);
  held.VibratoHz = 38;
  held.VibratoDepth = 0.012;
  held.Skew = 0.2;
  c.Notes.push_back(held);
  for (int i = 0; i < 14; ++i) {
    Note n = Whistle(0.90 + 0.038 * i, 0.030, {5600, 4700, 3700}, 0.8 - 0.025 * i);
    n.Attack = 0.1;
    n.Release = 0.45;
    n.BuzzHz = 180;
    n.BuzzDepth = 0.5;
    n.Breath = 0.08;
    n.Harmonics = {1.0, 0.18, 0.05};
    c.Notes.push_back(n);
  }
  Note last = Whistle(1.48, 0.24, {3900, 3500, 2500}, 0.85);
  last.VibratoHz = 22;
  last.VibratoDepth = 0.01;
  last.Release = 0.55;
  c.Notes.push_back(last);
  return c;
}

// Item 1: a chickadee's "fee-bee-ee": a high clear whistle, then a lower one that wavers in
// the middle.
Clip ChickadeeWhistle() {
  Clip c{11025, 8, 16320, 0xc41cu, 0.12, {}};
  Note fee = Whistle(0.07, 0.40, {3980, 4010, 3920}, 0.95);
  fee.Attack = 0.2;
  fee.Release = 0.3;
  fee.VibratoHz = 6;
  fee.VibratoDepth = 0.004;
  fee.Harmonics = {1.0, 0.04};
  fee.Breath = 0.02;
  fee.BuzzHz = 31;  // the faint flutter of a whistle held in the syrinx
  fee.BuzzDepth = 0.12;
  c.Notes.push_back(fee);
  Note bee = Whistle(0.58, 0.30, {3560, 3400, 3330}, 0.85);
  bee.Attack = 0.22;
  bee.Release = 0.3;
  bee.Harmonics = {1.0, 0.04};
  bee.Breath = 0.02;
  c.Notes.push_back(bee);
  Note ee = Whistle(0.86, 0.40, {3330, 3300, 3180}, 0.8);
  ee.Attack = 0.18;
  ee.Release = 0.55;
  ee.VibratoHz = 9;
  ee.VibratoDepth = 0.006;
  ee.Harmonics = {1.0, 0.04};
  ee.Breath = 0.02;
  ee.Skew = 0.3;
  c.Notes.push_back(ee);
  return c;
}

// Item 2: a thrush carolling: short rising and falling phrases with pauses between them,
// the fourth phrase ending on a thin high note.
Clip ThrushCarol() {
  Clip c{11025, 8, 36765, 0x7b2eu, 0.22, {}};
  auto syllable = [&](double start, double length, std::vector<double> pitch, double amp) {
    Note n = Whistle(start, length, std::move(pitch), amp);
    n.Attack = 0.12;
    n.Release = 0.4;
    n.Harmonics = {1.0, 0.22, 0.06};
    n.VibratoHz = 30;
    n.VibratoDepth = 0.01;
    n.Breath = 0.05;
    c.Notes.push_back(n);
  };
  // "cheer-i-ly"
  syllable(0.05, 0.17, {2300, 3100, 2650}, 0.9);
  syllable(0.25, 0.12, {2950, 2350}, 0.75);
  syllable(0.40, 0.15, {2500, 2900, 2450}, 0.8);
  // "cheer-up"
  syllable(0.85, 0.15, {2150, 2850}, 0.85);
  syllable(1.03, 0.19, {3050, 2550, 2750}, 0.9);
  // "cheer-i-ly", a little higher
  syllable(1.52, 0.16, {2500, 3300, 2800}, 0.95);
  syllable(1.71, 0.12, {3150, 2500}, 0.8);
  syllable(1.86, 0.15, {2650, 3050, 2550}, 0.8);
  // "cheer-up", then a thin "tsee"
  syllable(2.32, 0.15, {2250, 2950}, 0.85);
  syllable(2.50, 0.20, {3100, 2500, 2650}, 0.85);
  Note tsee = Whistle(2.82, 0.22, {4300, 4500, 4150}, 0.45);
  tsee.Attack = 0.3;
  tsee.Release = 0.5;
  tsee.Harmonics = {1.0};
  tsee.Breath = 0.06;
  c.Notes.push_back(tsee);
  return c;
}

// Item 3: a wren's trill, the finest-grained call, kept in 16 bits: two high notes, a fast
// descending trill, a slower rolling one and a closing buzz.
Clip WrenTrill() {
  Clip c{22050, 16, 37232, 0x3e77u, 0.16, {}};
  for (int i = 0; i < 2; ++i) {
    Note n = Whistle(0.03 + 0.12 * i, 0.08, {7200, 7400, 6600}, 0.6);
    n.Attack = 0.2;
    n.Release = 0.5;
    n.Harmonics = {1.0, 0.05};
    c.Notes.push_back(n);
  }
  for (int i = 0; i < 13; ++i) {
    const double drop = 1.0 - 0.012 * i;
    Note n = Whistle(0.28 + 0.044 * i, 0.032, {6400 * drop, 5300 * drop, 4200 * drop},
                     0.55 + 0.035 * std::min(i, 8));
    n.Attack = 0.1;
    n.Release = 0.5;
    n.Harmonics = {1.0, 0.15, 0.04};
    n.Breath = 0.04;
    c.Notes.push_back(n);
  }
  for (int i = 0; i < 6; ++i) {
    Note n = Whistle(0.88 + 0.075 * i, 0.055, {3100, 4600, 3300}, 0.9 - 0.04 * i);
    n.Attack = 0.15;
    n.Release = 0.4;
    n.Harmonics = {1.0, 0.25, 0.08};
    n.Breath = 0.05;
    c.Notes.push_back(n);
  }
  Note buzz = Whistle(1.36, 0.22, {4900, 4700, 4500}, 0.7);
  buzz.BuzzHz = 110;
  buzz.BuzzDepth = 0.75;
  buzz.Breath = 0.12;
  buzz.Harmonics = {1.0, 0.2, 0.1};
  buzz.Release = 0.5;
  c.Notes.push_back(buzz);
  return c;
}

// Item 4: a blackbird's fluty warble, low and rich in harmonics, with a squeaky twitter
// before its last note.
Clip BlackbirdWarble() {
  Clip c{22050, 8, 49268, 0xb1acu, 0.2, {}};
  auto flute = [&](double start, double length, std::vector<double> pitch, double amp) {
    Note n = Whistle(start, length, std::move(pitch), amp);
    n.Attack = 0.15;
    n.Release = 0.4;
    n.Harmonics = {1.0, 0.3, 0.12, 0.05};
    n.VibratoHz = 7;
    n.VibratoDepth = 0.012;
    n.Breath = 0.05;
    n.Skew = 0.15;
    c.Notes.push_back(n);
  };
  flute(0.05, 0.22, {1650, 2150, 2050}, 0.9);
  flute(0.31, 0.18, {2200, 1850}, 0.8);
  flute(0.53, 0.32, {1550, 1620, 1760, 1700}, 1.0);
  flute(0.92, 0.21, {2250, 2650, 2200}, 0.85);
  for (int i = 0; i < 6; ++i) {
    Note n = Whistle(1.18 + 0.055 * i, 0.04, {5900, 4900, 4100}, 0.45);
    n.Attack = 0.1;
    n.Release = 0.5;
    n.Harmonics = {1.0, 0.1};
    n.Breath = 0.08;
    c.Notes.push_back(n);
  }
  flute(1.58, 0.34, {2000, 1900, 1480}, 0.85);
  return c;
}

// Item 5: a dove's cooing, low and breathy: "coo-OO-oo", then three soft "hoo"s.
Clip DoveCoo() {
  Clip c{11025, 8, 42382, 0xd0feu, 0.25, {}};
  auto coo = [&](double start, double length, std::vector<double> pitch, double amp) {
    Note n = Whistle(start, length, std::move(pitch), amp);
    n.Attack = 0.3;
    n.Release = 0.45;
    n.Harmonics = {1.0, 0.35, 0.15, 0.06, 0.03};
    n.VibratoHz = 5;
    n.VibratoDepth = 0.008;
    n.BuzzHz = 28;  // the slight flutter of a dove's throat
    n.BuzzDepth = 0.18;
    n.Breath = 0.18;
    c.Notes.push_back(n);
  };
  coo(0.08, 0.45, {520, 560, 600}, 0.7);
  coo(0.60, 0.85, {700, 770, 700, 600, 540}, 1.0);
  coo(1.70, 0.52, {545, 540, 515}, 0.8);
  coo(2.40, 0.52, {540, 535, 510}, 0.75);
  coo(3.10, 0.50, {535, 530, 505}, 0.7);
  return c;
}

std::vector<TWave> MakeBirds() {
  std::vector<TWave> waves;
  for (const Clip& clip : {SparrowSong(), ChickadeeWhistle(), ThrushCarol(), WrenTrill(),
                           BlackbirdWarble(), DoveCoo()}) {
    TWave wave = Render(clip);
    if (wave.Size() != clip.Samples * clip.Bits / 8) throw std::runtime_error("clip length is off");
    waves.push_back(std::move(wave));
  }
  return waves;
}

std::string RiffBytes(const TWave& wave) {
  std::ostringstream out;
  wave.SaveToStream(out);
  return out.str();
}

void WriteCpp(const std::vector<TWave>& waves, const std::string& path) {
  std::ostringstream src;
  src << "// Made by tools/make_birds.cpp at build time; do not edit.\n"
         "#include \"media/BirdClips.h\"\n\n"
         "namespace {\n\n";
  for (size_t i = 0; i < waves.size(); ++i) {
    const std::vector<uint8_t> stored = waves[i].StoredData();
    src << "const unsigned char kClip" << i << "[" << stored.size() << "] = {";
    for (size_t b = 0; b < stored.size(); ++b) {
      if (b % 24 == 0) src << "\n ";
      src << ' ' << unsigned(stored[b]) << ',';
    }
    src << "\n};\n\n";
  }
  src << "}  // namespace\n\n"
         "const std::vector<std::vector<uint8_t>>& StoredBirdClips() {\n"
         "  static const std::vector<std::vector<uint8_t>> clips = {\n";
  for (size_t i = 0; i < waves.size(); ++i)
    src << "      {std::begin(kClip" << i << "), std::end(kClip" << i << ")},\n";
  src << "  };\n  return clips;\n}\n";

  // Written beside the target and renamed, so an interrupted build leaves no half a file.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << src.str();
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

void WriteWavs(const std::vector<TWave>& waves, const std::string& dir) {
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < waves.size(); ++i) {
    const std::string path = dir + "/bird" + std::to_string(i) + ".wav";
    std::ofstream out(path, std::ios::binary);
    out << RiffBytes(waves[i]);
    if (!out) throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string cppPath, wavDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cpp" && i + 1 < argc) {
      cppPath = argv[++i];
    } else if (arg == "--wav-dir" && i + 1 < argc) {
      wavDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: make_birds [--cpp FILE] [--wav-dir DIR]\n");
      return 2;
    }
  }
  try {
    const std::vector<TWave> waves = MakeBirds();
    if (!cppPath.empty()) WriteCpp(waves, cppPath);
    if (!wavDir.empty()) WriteWavs(waves, wavDir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_birds: %s\n", error.what());
    return 1;
  }
  return 0;
}
