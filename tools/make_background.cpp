// Paints the stored background picture: a lake-side landscape at a low evening sun, saved as a
// baseline JPEG of 550 x 298 pixels with three components.
//
//   make_background OUTPUT.jpg [--preview DIR]
//
// The saver shows only the picture's lowest rows above its water line and the whole picture
// upside down below it, so the land sits in the lower third (the sky above it is mostly seen
// as reflection) and the bottom edge is a dark tree line: the shore where the water begins.
// Everything is drawn from a fixed seed, so every build embeds the same bytes.
//
// --preview DIR also writes PNG files for judging the result by eye: the picture as decoded
// from the JPEG, the picture stretched to 1920 x 1080, and a mock-up of the lake at that size.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 298;
constexpr int kJpegQuality = 90;
constexpr int kSupersampling = 3;  // 3 x 3 samples a pixel smooth the ridges, trees and sun
constexpr uint32_t kSeed = 0x1a4e5u;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Colour, in linear light: mixing and glows look natural there; the file gets sRGB.

struct Color {
  double r = 0, g = 0, b = 0;
};

Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Color operator*(Color a, double k) { return {a.r * k, a.g * k, a.b * k}; }

Color Mix(Color a, Color b, double t) { return a * (1.0 - t) + b * t; }

double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Palette entries are written as the sRGB hex a painter would pick.
Color Hex(uint32_t rgb) {
  return {SrgbToLinear(((rgb >> 16) & 0xff) / 255.0), SrgbToLinear(((rgb >> 8) & 0xff) / 255.0),
          SrgbToLinear((rgb & 0xff) / 255.0)};
}

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double SmoothStep(double edge0, double edge1, double x) {
  const double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

// ---------------------------------------------------------------------------------------------
// Deterministic randomness: integer hashing instead of the standard library's distributions,
// whose results differ between library implementations.

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x8da6b343u) ^ (static_cast<uint32_t>(y) * 0xd8163841u);
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

double HashUnit(int32_t x, int32_t y, uint32_t seed) { return Hash(x, y, seed) / 4294967296.0; }

// A small sequential generator for placing trees.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  double Next() {  // uniform in [0, 1)
    state_ = Hash(static_cast<int32_t>(state_), 0x5bd1e995, kSeed);
    return state_ / 4294967296.0;
  }
  double Between(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

// Gradient noise on the unit lattice, roughly in [-1, 1]: smooth, without the blockiness of
// value noise, which shows badly once the picture is stretched three and a half times.
double Noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = x - fx, ty = y - fy;
  auto corner = [&](int32_t cx, int32_t cy) {
    const double angle = HashUnit(ix + cx, iy + cy, seed) * 2.0 * kPi;
    return std::cos(angle) * (tx - cx) + std::sin(angle) * (ty - cy);
  };
  auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
  const double u = fade(tx), v = fade(ty);
  const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * u;
  const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * u;
  return 1.41 * (top + (bottom - top) * v);
}

// Fractal sum of octaves, normalised to roughly [-1, 1].
double Fbm(double x, double y, int octaves, uint32_t seed, double gain = 0.5) {
  double sum = 0, amplitude = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise(x, y, seed + 101u * o);
    norm += amplitude;
    amplitude *= gain;
    x *= 2.03;  // not exactly 2, so the octaves' lattices do not line up
    y *= 2.03;
  }
  return sum / norm;
}

// Ridged octaves in [0, 1]: sharp crests, which read as rocky peaks on a skyline.
double RidgedFbm(double x, int octaves, uint32_t seed) {
  double sum = 0, amplitude = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const double ridge = 1.0 - std::fabs(Noise(x, 0.37 * o, seed + 977u * o));
    sum += amplitude * ridge * ridge;
    norm += amplitude;
    amplitude *= 0.5;
    x *= 2.03;
  }
  return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// The scene. Positions are in picture heights (x from 0 to kWidth / kHeight, y from 0 at the
// top to 1 at the bottom edge), so noise frequencies mean the same in both directions.

constexpr double kAspect = static_cast<double>(kWidth) / kHeight;
constexpr double kHorizon = 0.80;  // where the sky meets the farthest range

struct Sun {
  double x = 0, y = 0;
  double radius = 0.021;
};

// The sky's vertical gradient, from deep blue overhead to a warm haze at the horizon.
Color SkyGradient(double y) {
  struct Stop {
    double y;
    Color color;
  };
  static const std::array<Stop, 5> stops = {{{0.00, Hex(0x2a4576)},
                                             {0.30, Hex(0x5a7aa8)},
                                             {0.55, Hex(0xa9a7c2)},
                                             {0.70, Hex(0xe2bfb0)},
                                             {kHorizon, Hex(0xf6cf9c)}}};
  if (y <= stops.front().y) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (y <= stops[i].y) {
      const double t = SmoothStep(stops[i - 1].y, stops[i].y, y);
      return Mix(stops[i - 1].color, stops[i].color, t);
    }
  }
  return stops.back().color;
}

// Light scattered around the low sun: a tight bright core and a wide, flattened haze,
// wider than tall as the glow of a sun near the horizon is.
Color SunGlow(const Sun& sun, double x, double y) {
  const double dx = (x - sun.x) / 1.7, dy = y - sun.y;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double core = std::exp(-r / 0.045);
  const double haze = std::exp(-r / 0.26);
  return Hex(0xffd9a8) * (0.85 * core) + Hex(0xffb98a) * (0.30 * haze);
}

// Soft evening clouds: long horizontal streaks, thinning towards the horizon and the top,
// lit from below on the side facing the sun.
Color AddClouds(Color sky, const Sun& sun, double x, double y) {
  auto density = [](double cx, double cy) {
    const double n = Fbm(cx * 1.3, cy * 5.5, 6, kSeed + 11u);
    return SmoothStep(0.05, 0.55, n);
  };
  const double envelope = SmoothStep(0.05, 0.25, y) * (1.0 - SmoothStep(0.50, 0.68, y));
  const double d = density(x, y) * envelope;
  if (d <= 0.0) return sky;

  // Denser cloud towards the sun means this side is in shadow; thinner means it is lit.
  const double toSunX = sun.x - x, toSunY = sun.y - y;
  const double len = std::max(1e-6, std::sqrt(toSunX * toSunX + toSunY * toSunY));
  const double step = 0.02;
  const double ahead = density(x + toSunX / len * step, y + toSunY / len * step) * envelope;
  const double lit = Clamp01(0.55 + 2.5 * (d - ahead));

  const double sunward = std::exp(-std::fabs(x - sun.x) / 0.9);
  const Color shade = Mix(Hex(0x6c6a8e), Hex(0x8e7b97), sunward);
  const Color light = Mix(Hex(0xe9c6c0), Hex(0xffd6a6), sunward);
  const Color cloud = Mix(shade, light, lit);
  return Mix(sky, cloud, 0.85 * d);
}

// Thin streaks low over the range that catch the last light: they carry warm colour into the
// band of sky that shows above the water.
Color AddHorizonStreaks(Color sky, const Sun& sun, double x, double y) {
  const double envelope = SmoothStep(0.50, 0.58, y) * (1.0 - SmoothStep(0.66, 0.73, y));
  if (envelope <= 0.0) return sky;
  const double d = SmoothStep(0.0, 0.40, Fbm(x * 0.9, y * 22.0, 5, kSeed + 13u)) * envelope;
  const double sunward = std::exp(-std::fabs(x - sun.x) / 0.6);
  const Color streak = Mix(Hex(0xd9a9b4), Hex(0xffcf9a), sunward);
  return Mix(sky, streak, 0.6 * d);
}

Color SkyWithoutClouds(const Sun& sun, double x, double y) { return SkyGradient(y) + SunGlow(sun, x, y); }

// A sun disk with a soft edge, brighter than the glow around it.
Color AddSunDisk(Color sky, const Sun& sun, double x, double y) {
  const double r = std::hypot(x - sun.x, y - sun.y);
  const double cover = 1.0 - SmoothStep(sun.radius * 0.85, sun.radius, r);
  return Mix(sky, Hex(0xfff4dc) * 1.15, cover);
}

// One range of hills: a ridgeline, a body colour and how much of the air in front of it shows.
struct Range {
  double base;        // lowest point of the ridgeline
  double amplitude;   // how far the crests rise above it
  double frequency;   // crests per picture height
  bool rocky;         // ridged noise (peaks) or smooth noise (rolling hills)
  uint32_t seed;
  Color body;
  double haze;        // share of the horizon's colour laid over the body: further = more
  double mistTop;     // valley mist starts at this height
  double mistBottom;  // and is thickest from this height down
  double mist;        // the mist's share there
  double texture;     // strength of the light and dark patches on its slopes
  double canopy;      // height of the tree crowns that roughen a forested skyline

  double Ridge(double x) const {
    const double shape = rocky ? RidgedFbm(x * frequency, 6, seed) : 0.5 + 0.5 * Fbm(x * frequency, 0.5, 5, seed);
    const double crowns = canopy * std::fabs(Noise(x * 90.0, 1.3, seed + 3u));
    return base - amplitude * shape - crowns;
  }
};

const std::array<Range, 3>& Ranges() {
  static const std::array<Range, 3> ranges = {{
      {0.810, 0.125, 1.6, true, kSeed + 201u, Hex(0x7479a8), 0.35, 0.760, 0.840, 0.75, 0.00, 0.000},
      {0.865, 0.085, 2.4, true, kSeed + 301u, Hex(0x48538a), 0.18, 0.835, 0.910, 0.70, 0.10, 0.000},
      {0.925, 0.060, 3.2, false, kSeed + 401u, Hex(0x22364f), 0.06, 0.925, 0.990, 0.40, 0.25, 0.006},
  }};
  return ranges;
}

// The air between the eye and a range: the sky's colour just above the horizon, sun glow
// included, so slopes below the sun are washed with its light.
Color HazeColor(const Sun& sun, double x) { return SkyWithoutClouds(sun, x, kHorizon - 0.02); }

Color RangeColor(const Range& range, const Sun& sun, double x, double y) {
  const double patches = range.texture * Fbm(x * 9.0, y * 14.0, 4, range.seed + 7u);
  const Color body = range.body * (1.0 + patches);
  // Mist lies at a level, not along the ridge, so each range stands out from a pale floor.
  const double mist = range.mist * SmoothStep(range.mistTop, range.mistBottom, y);
  const double air = range.haze + (1.0 - range.haze) * mist;
  return Mix(body, HazeColor(sun, x), air);
}

// The shore: a band of low bushes and a line of spruces, nearly black against the bright sky
// behind, so the water line below reads as the lake's edge.
class TreeLine {
 public:
  static constexpr double kSolidShore = 0.966;

  TreeLine() {
    Random random(kSeed + 501u);
    double x = -0.05;
    while (x < kAspect + 0.05) {
      // Trees stand in clumps with gaps between them: a slow noise sets the local height.
      const double clump = SmoothStep(-0.35, 0.45, Fbm(x * 2.2, 3.1, 3, kSeed + 503u));
      const double height = (0.03 + 0.06 * random.Next()) * (0.35 + 0.65 * clump);
      trees_.push_back({x, height, random.Between(0.17, 0.24), random.Next()});
      x += random.Between(0.006, 0.016) * (1.6 - clump);
    }
  }

  // Low bushes along the water: a gently rolling band with rounded tops.
  double Ground(double x) const {
    const double roll = Clamp01(0.5 + 0.5 * Fbm(x * 14.0, 7.7, 4, kSeed + 507u));
    const double bushes = std::fabs(Noise(x * 60.0, 2.9, kSeed + 511u));
    // Never lower than kSolidShore: the bottom rows are shore everywhere, with no gap
    // through which the bright mist behind could show at the water's edge.
    return std::min(kSolidShore, 0.978 - 0.010 * roll - 0.007 * bushes);
  }

  // True when (x, y) lies inside the silhouette.
  bool Covers(double x, double y) const {
    const double ground = Ground(x);
    if (y >= ground) return true;
    for (const Tree& tree : trees_) {
      if (std::fabs(x - tree.x) > tree.height * tree.width) continue;
      const double top = Ground(tree.x) - tree.height;
      if (y < top) continue;
      // A spruce narrows to a point and its branches come in tiers, each wider at its foot.
      const double t = (y - top) / tree.height;
      const double tier = 0.78 + 0.22 * std::fmod(t * 5.0 + tree.phase, 1.0);
      const double halfWidth = tree.height * tree.width * t * tier;
      if (std::fabs(x - tree.x) <= halfWidth + 0.0012) return true;
    }
    return false;
  }

  Color ColorAt(const Sun& sun, double x, double y) const {
    const Color body = Hex(0x0b1720) * (1.0 + 0.15 * Fbm(x * 40.0, y * 40.0, 3, kSeed + 509u));
    return Mix(body, HazeColor(sun, x), 0.012);
  }

 private:
  struct Tree {
    double x, height, width, phase;
  };
  std::vector<Tree> trees_;
};

class Landscape {
 public:
  Landscape() { sun_ = PlaceSun(); }

  Color At(double x, double y) const {
    if (tree_line_.Covers(x, y)) return tree_line_.ColorAt(sun_, x, y);
    const auto& ranges = Ranges();
    for (size_t i = ranges.size(); i-- > 0;) {  // nearest first: it hides the ones behind
      if (y >= ranges[i].Ridge(x)) return RangeColor(ranges[i], sun_, x, y);
    }
    Color sky = SkyWithoutClouds(sun_, x, y);
    sky = AddClouds(sky, sun_, x, y);
    sky = AddHorizonStreaks(sky, sun_, x, y);
    return AddSunDisk(sky, sun_, x, y);
  }

 private:
  // The sun sets into the lowest saddle of the far range right of centre, half hidden by it.
  Sun PlaceSun() const {
    Sun sun;
    const Range& far = Ranges().front();
    double best = -1.0;
    for (double x = 0.56 * kAspect; x <= 0.72 * kAspect; x += 0.002) {
      const double ridge = far.Ridge(x);
      if (ridge > best) {
        best = ridge;
        sun.x = x;
      }
    }
    sun.y = best - 0.35 * sun.radius;
    return sun;
  }

  Sun sun_;
  TreeLine tree_line_;
};

// ---------------------------------------------------------------------------------------------
// Rendering and files.

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
  uint8_t* Row(int y) { return rgb.data() + static_cast<size_t>(y) * width * 3; }
  const uint8_t* Row(int y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
};

// Averages kSupersampling^2 samples a pixel, then quantises with a triangular dither of one
// level, which keeps the long sky gradients free of bands.
Image Paint() {
  const Landscape landscape;
  Image image{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
  for (int py = 0; py < kHeight; ++py) {
    uint8_t* row = image.Row(py);
    for (int px = 0; px < kWidth; ++px) {
      Color sum;
      for (int sy = 0; sy < kSupersampling; ++sy) {
        for (int sx = 0; sx < kSupersampling; ++sx) {
          const double x = (px + (sx + 0.5) / kSupersampling) / kHeight;
          const double y = (py + (sy + 0.5) / kSupersampling) / kHeight;
          sum = sum + landscape.At(x, y);
        }
      }
      const Color c = sum * (1.0 / (kSupersampling * kSupersampling));
      const std::array<double, 3> channels = {c.r, c.g, c.b};
      for (int ch = 0; ch < 3; ++ch) {
        const double dither = HashUnit(px, py * 3 + ch, kSeed + 601u) - HashUnit(px, py * 3 + ch, kSeed + 607u);
        const double level = LinearToSrgb(channels[ch]) * 255.0 + dither;
        row[px * 3 + ch] = static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
      }
    }
  }
  return image;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + path);
  return file;
}

// Baseline (sequential, Huffman-coded) so that every JPEG decoder reads it; full-resolution
// chroma keeps the dark tree tops sharp against the orange sky.
void EncodeJpeg(const Image& image, FILE* file) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  cinfo.optimize_coding = TRUE;
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

// Written beside the target and renamed, so a failed run never leaves a truncated picture
// that the build would take for finished.
void WriteJpeg(const Image& image, const std::string& path) {
  const std::string partial = path + ".part";
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  {
    File file = OpenFile(partial, "wb");
    EncodeJpeg(image, file.get());
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) throw std::runtime_error("cannot write " + partial);
  }
  std::filesystem::rename(partial, path);
}

// The previews show what the saver will show, so they start from the JPEG as written.
Image ReadJpeg(const std::string& path) {
  File file = OpenFile(path, "rb");
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Image image{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), {}};
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

void WritePng(const Image& image, const std::string& path) {
  File file = OpenFile(path, "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.Row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Bilinear stretch without keeping proportions, as the saver fits the picture to the screen.
Image Stretch(const Image& src, int width, int height) {
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    const double sy = std::clamp((y + 0.5) * src.height / height - 0.5, 0.0, src.height - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, src.height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::clamp((x + 0.5) * src.width / width - 0.5, 0.0, src.width - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, src.width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = src.Row(y0)[x0 * 3 + c] * (1 - fx) + src.Row(y0)[x1 * 3 + c] * fx;
        const double bottom = src.Row(y1)[x0 * 3 + c] * (1 - fx) + src.Row(y1)[x1 * 3 + c] * fx;
        out.Row(y)[x * 3 + c] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
      }
    }
  }
  return out;
}

// A rough mock-up of one frame of the lake with the saver's default settings (water line at
// 40 percent, 12 frames a cycle, wave-length term 30): the lowest rows of the picture above
// the line, the picture upside down, squeezed and rippled below it.
Image LakeMockup(const Image& picture) {
  constexpr int kWaterPercent = 40, kCycle = 12, kWaveSize = 30, kFrame = 1;
  const int w = picture.width, h = picture.height;
  const int waterLine = h * kWaterPercent / 100;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  Image out{w, h, std::vector<uint8_t>(picture.rgb.size())};
  auto mirrorRow = [&](int r) { return picture.Row(h - 1 - r); };
  const double phase = kFrame * 2.0 * kPi / kCycle;
  for (int i = 0; i < h; ++i) {
    const double arg = static_cast<double>(h - i) * h / kCycle / (kWaveSize + i) + phase;
    const double d = std::sin(arg) * (i + 28) / kCycle;
    const int y = static_cast<int>(std::nearbyint((1.0 - static_cast<double>(i) / h) * waterLine + i));
    int source = static_cast<int>(std::nearbyint(i + d));
    if (i + d < 0) source = i;
    if (i + d > h - 1) source = h - 2;
    if (y < h) std::memcpy(out.Row(y), mirrorRow(std::clamp(source, 0, h - 1)), rowBytes);
  }
  for (int y = 0; y < waterLine; ++y) std::memcpy(out.Row(y), picture.Row(h - waterLine + y), rowBytes);
  return out;
}

void WritePreviews(const std::string& jpegPath, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const Image picture = ReadJpeg(jpegPath);
  const Image stretched = Stretch(picture, 1920, 1080);
  WritePng(picture, (dir / "picture.png").string());
  WritePng(stretched, (dir / "stretched-1920x1080.png").string());
  WritePng(LakeMockup(stretched), (dir / "lake-1920x1080.png").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
    std::fprintf(stderr, "usage: %s OUTPUT.jpg [--preview DIR]\n", argv[0]);
    return 2;
  }
  try {
    WriteJpeg(Paint(), argv[1]);
    if (argc == 4) WritePreviews(argv[1], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
