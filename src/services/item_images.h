#pragma once
// Product photos: any picture becomes a square on the cards' light background, with dark
// backdrops reaching a corner and baked-in transparency grids turned into background.

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <optional>
#include <string>

namespace brewnest {

constexpr int MAX_IMAGE_SIZE = 320; // side of a stored photo
extern const QColor PHOTO_BG; // #F0F5FB

// Stores `source` prepared at MAX_IMAGE_SIZE as a JPEG (quality 90) at `dest`, creating its
// folder. False, with nothing created, when the source is no readable picture.
bool save_resized_image(const std::string &source, const std::string &dest);

// The picture at `path` prepared at `size`; none when it cannot be read.
std::optional<QPixmap> product_thumb_pixmap(const std::string &path, int size);

// A Format_RGB32 picture of exactly size x size.
QImage prepare_product_image(const QImage &img, int size);

// Colour measures on 8-bit components.
int _luma(const QColor &colour); // (299 r + 587 g + 114 b) / 1000
int _chroma(const QColor &colour); // largest component minus smallest
int _color_dist(const QColor &a, const QColor &b); // sum of component differences
bool _is_neutral(const QColor &colour); // chroma at most 18

// The 4-connected dark regions that contain a corner become `fill`.
void _flood_fill_dark_corners(QImage &img, const QColor &fill);
// A two-tone neutral grid starting at the top-left corner becomes `fill`.
void _flatten_checkerboard(QImage &img, const QColor &fill);

// Deletes the file when it exists; throws std::runtime_error when it exists but cannot go.
void remove_image_file(const std::string &path);

} // namespace brewnest
