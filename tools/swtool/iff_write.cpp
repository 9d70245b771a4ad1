// An IFF PBM writer for authors: FORM "PBM " with BMHD, CMAP and a ByteRun1 BODY whose
// rows are padded to an even length, the layout the game's reader takes.
#include <cstdio>
#include <vector>

#include "tools/swtool/swtool.h"

namespace {
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}
void put_be16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)(v >> 8));
  out.push_back((uint8_t)v);
}
// The size field counts only the data, never the zero byte that keeps the next chunk on an even
// offset. Five bytes of data take 14 in the output: four of id, four of size (holding 5), the data
// and the pad.
void put_chunk(std::vector<uint8_t>& out, const char id[4], const std::vector<uint8_t>& data) {
  out.insert(out.end(), id, id + 4);
  put_be32(out, (uint32_t)data.size());
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

// ByteRun1 of one row: runs of 3 or more equal bytes repeat, the rest is copied literally.
void pack_row(const uint8_t* row, int n, std::vector<uint8_t>& out) {
  // The row 7 7 7 7 1 2 packs to FD 07 01 01 02: a repeat of four, then a literal of two.
  int i = 0;
  while (i < n) {
    int run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) run++;
    if (run >= 3) {
      // A repeat count is stored negative: 3 gives -2 (0xFE) and the longest run, 128, gives -127
      // (0x81). The value -128 never comes out; ByteRun1 keeps it as a no-op.
      out.push_back((uint8_t)(int8_t)(1 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    int start = i, lit = 0;
    while (i < n && lit < 128) {
      // A literal stops where three equal bytes begin, so the outer loop can pack them. This
      // cannot fire on the first pass, because a run of three would have been taken above; lit is
      // therefore at least 1 and lit - 1 stays within 0 to 127.
      if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      i++;
      lit++;
    }
    out.push_back((uint8_t)(lit - 1));
    out.insert(out.end(), row + start, row + start + lit);
  }
}
}  // namespace

namespace {
bool write_file(const std::string& path, const std::vector<uint8_t>& file, std::string* err) {
  // The bytes go to a temporary name beside the target and are renamed only once complete, so a
  // failed write leaves an existing file as it was.
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  bool ok = f && fwrite(file.data(), 1, file.size(), f) == file.size();
  // Buffered bytes may reach the disk only at the close, so its result counts as well; the file is
  // closed even after a short write.
  if (f) ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    if (err) *err = path + ": cannot write the file";
    return false;
  }
  return true;
}

std::vector<uint8_t> cmap_of(const ToolImage& image) {
  std::vector<uint8_t> cmap;
  // Palette entries are four bytes apart and a CMAP takes three of each, so the chunk is 768
  // bytes.
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) cmap.push_back(image.palette[i * 4 + c]);
  return cmap;
}
}  // namespace

// A palette alone becomes a colour map: FORM "ILBM" with one CMAP chunk.
bool tool_write_iff(const std::string& path, const ToolImage& image, std::string* err) {
  if (image.pixels.empty()) {
    std::vector<uint8_t> form = {'I', 'L', 'B', 'M'}, file;
    put_chunk(form, "CMAP", cmap_of(image));
    put_chunk(file, "FORM", form);
    return write_file(path, file, err);
  }
  // This must come before the 16-bit casts below: a width of 65536 would be stored as 0.
  if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF) {
    if (err) *err = path + ": the picture's size does not fit an IFF header";
    return false;
  }
  std::vector<uint8_t> bmhd;
  put_be16(bmhd, (uint16_t)image.width);
  put_be16(bmhd, (uint16_t)image.height);
  put_be16(bmhd, 0);  // x, y
  put_be16(bmhd, 0);
  bmhd.push_back(8);  // planes
  bmhd.push_back(0);  // masking
  bmhd.push_back(1);  // compression: ByteRun1
  bmhd.push_back(0);
  put_be16(bmhd, 0);  // transparent colour
  bmhd.push_back(1);  // aspect
  bmhd.push_back(1);
  put_be16(bmhd, (uint16_t)image.width);
  put_be16(bmhd, (uint16_t)image.height);
  std::vector<uint8_t> cmap = cmap_of(image);
  // The spare byte past the width is the pad of an odd row: width 5 packs six bytes, width 4 packs
  // four and leaves the spare out.
  std::vector<uint8_t> body, row((size_t)image.width + 1, 0);
  int padded = image.width + (image.width & 1);
  for (int y = 0; y < image.height; y++) {
    std::copy(image.pixels.begin() + (long)y * image.width, image.pixels.begin() + (long)(y + 1) * image.width,
              row.begin());
    row[(size_t)image.width] = 0;
    pack_row(row.data(), padded, body);
  }
  std::vector<uint8_t> form;
  form.insert(form.end(), {'P', 'B', 'M', ' '});
  put_chunk(form, "BMHD", bmhd);
  put_chunk(form, "CMAP", cmap);
  if (image.hot_x || image.hot_y) {
    std::vector<uint8_t> grab;
    put_be16(grab, (uint16_t)image.hot_x);
    put_be16(grab, (uint16_t)image.hot_y);
    put_chunk(form, "GRAB", grab);
  }
  put_chunk(form, "BODY", body);
  std::vector<uint8_t> file;
  // FORM is wrapped last because its size covers the form type and all the chunks inside.
  put_chunk(file, "FORM", form);
  return write_file(path, file, err);
}
