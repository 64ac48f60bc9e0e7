// Draws the program's pictures: the About box picture (bitmap 136), the maker's mark (bitmap
// 138), the icon (128, 32 and 16 pixels) and the desktop icons. Each is drawn smooth, then reduced to its own
// 16-colour palette with error diffusion, as the resources are 16-colour pictures.
//
//   cmake --build build --target torquell-artwork
//   QT_QPA_PLATFORM=offscreen build/src/torquell-artwork src/res packaging/icons/hicolor
//
// The second folder receives the desktop icons, in the hicolor theme's sizes.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <vector>

namespace {

// The About picture's palette: night blues, steel, copper, white.
const QList<QRgb> kAboutPalette = {
    qRgb(8, 18, 34),    qRgb(16, 36, 66),   qRgb(28, 60, 104),  qRgb(44, 92, 150),
    qRgb(82, 136, 200), qRgb(160, 198, 236), qRgb(255, 255, 255), qRgb(200, 207, 216),
    qRgb(138, 147, 158), qRgb(74, 82, 92),  qRgb(200, 60, 50),  qRgb(150, 78, 30),
    qRgb(214, 122, 52), qRgb(246, 176, 98), qRgb(96, 200, 120), qRgb(0, 0, 0),
};

// Holds the exact colours that logo() paints its ground, hub, arcs and lettering with, so flat
// areas match without error and start no dither of their own. A colour changed there needs its
// entry here too.
const QList<QRgb> kLogoPalette = {
    qRgb(255, 255, 255), qRgb(236, 240, 245), qRgb(200, 207, 216), qRgb(138, 147, 158),
    qRgb(74, 82, 92),    qRgb(28, 60, 104),   qRgb(44, 92, 150),   qRgb(82, 136, 200),
    qRgb(160, 198, 236), qRgb(150, 78, 30),   qRgb(214, 122, 52),  qRgb(246, 176, 98),
    qRgb(16, 36, 66),    qRgb(0, 0, 0),       qRgb(224, 224, 224), qRgb(110, 116, 124),
};

// Returns the index of the palette colour closest to r, g, b by a weighted squared distance in
// which green counts most: a difference of 10 costs 400 in green, 300 in red and 200 in blue. On a
// tie the lower index wins. Fully transparent entries are passed over, or dark pixels could match
// the icon's transparent entry, whose colour part is black.
int nearest(const QList<QRgb>& palette, int r, int g, int b)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < palette.size(); ++i) {
        if (qAlpha(palette[i]) == 0)
            continue;
        const long dr = r - qRed(palette[i]), dg = g - qGreen(palette[i]), db = b - qBlue(palette[i]);
        const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Floyd-Steinberg error diffusion onto a fixed palette.
QImage reduce(const QImage& source, const QList<QRgb>& palette)
{
    // RGB32 carries no alpha, so a picture must be opaque before it comes here; both callers fill
    // the whole area first.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Errors are kept for two rows only, the current one and the next, with three channels each.
    // The two extra columns take what is pushed to x = -1 and x = w, so the loop below needs no
    // edge tests.
    std::vector<float> error(size_t(w + 2) * 2 * 3, 0.0f);
    // The row's lowest bit picks one of the two rows, and x is shifted by one to make room for -1.
    // With w = 138, row 1, x = 138, c = 2 gives (140 + 139) * 3 + 2 = 839, the last of 840 floats.
    auto at = [&](int row, int x, int c) -> float& { return error[(size_t(row & 1) * (w + 2) + x + 1) * 3 + c]; };
    QImage out(w, h, QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < h; ++y) {
        // The next row reuses the storage of the previous one, so it is cleared before anything is
        // added; otherwise errors already spent would count again.
        for (int x = -1; x <= w; ++x)
            for (int c = 0; c < 3; ++c)
                at(y + 1, x, c) = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb px = image.pixel(x, y);
            // The wanted colour may leave 0..255 once the errors are added. Only the palette
            // search gets it clamped; the error below is taken from the unclamped value, so the
            // overshoot is passed on as well.
            const float want[3] = {qRed(px) + at(y, x, 0), qGreen(px) + at(y, x, 1), qBlue(px) + at(y, x, 2)};
            const int index = nearest(palette, qBound(0, int(want[0]), 255), qBound(0, int(want[1]), 255),
                                      qBound(0, int(want[2]), 255));
            out.setPixel(x, y, uint(index));
            const int got[3] = {qRed(palette[index]), qGreen(palette[index]), qBlue(palette[index])};
            for (int c = 0; c < 3; ++c) {
                const float e = want[c] - got[c];
                // The shares 7, 3, 5 and 1 add up to 16, so the whole error is handed on: 16 too
                // little gives 7 to the right and 3, 5 and 1 to the row below. It must go to
                // pixels not yet visited, which is why the scan runs left to right and downwards.
                // What lands outside the picture is lost.
                at(y, x + 1, c) += e * 7 / 16;
                at(y + 1, x - 1, c) += e * 3 / 16;
                at(y + 1, x, c) += e * 5 / 16;
                at(y + 1, x + 1, c) += e * 1 / 16;
            }
        }
    }
    return out;
}

// A motor seen from the front: stator ring with wound teeth, rotor with alternating magnets,
// shaft. centre and radius in pixels; detail false for the small icon.
void drawMotor(QPainter& p, QPointF c, qreal r, bool detail)
{
    // Painted from the outside in, each disc covering the middle of the one before, so the order
    // of the steps matters. The painter's state is saved because aboutPicture goes on drawing with
    // the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // housing
    QRadialGradient housing(c - QPointF(r * 0.3, r * 0.35), r * 1.3);
    housing.setColorAt(0, QColor(215, 222, 230));
    housing.setColorAt(0.7, QColor(128, 138, 150));
    housing.setColorAt(1, QColor(60, 66, 76));
    // The outline never gets thinner than one pixel: a radius of 104 gives 3.12, while 7.5 would
    // give only 0.225.
    p.setPen(QPen(QColor(30, 34, 40), qMax(1.0, r * 0.03)));
    p.setBrush(housing);
    p.drawEllipse(c, r, r);
    // stator
    p.setBrush(QColor(58, 64, 74));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, r * 0.86, r * 0.86);
    // twelve teeth with copper windings
    const int teeth = detail ? 12 : 6;
    for (int i = 0; i < teeth; ++i) {
        // Each tooth is drawn upright above the origin, then turned about the motor's centre.
        // Restoring the state after each keeps the turns from adding up: tooth 3 of 12 stands at
        // 90 degrees.
        p.save();
        p.translate(c);
        p.rotate(360.0 * i / teeth);
        const qreal w = r * (detail ? 0.20 : 0.30);
        QLinearGradient copper(-w / 2, 0, w / 2, 0);
        copper.setColorAt(0, QColor(150, 78, 30));
        copper.setColorAt(0.5, QColor(246, 176, 98));
        copper.setColorAt(1, QColor(150, 78, 30));
        p.setBrush(copper);
        // The tooth reaches from 0.80 r in to 0.46 r, between the stator's edge at 0.86 r and the
        // air gap at 0.45 r.
        p.drawRoundedRect(QRectF(-w / 2, -r * 0.80, w, r * 0.34), w * 0.25, w * 0.25);
        if (detail) {
            p.setPen(QPen(QColor(120, 60, 24), 1));
            for (int k = 1; k < 5; ++k) {
                const qreal y = -r * 0.80 + r * 0.34 * k / 5;
                p.drawLine(QPointF(-w / 2, y), QPointF(w / 2, y));
            }
            p.setPen(Qt::NoPen);
        }
        p.restore();
    }
    // air gap and rotor with its magnets
    p.setBrush(QColor(10, 12, 16));
    p.drawEllipse(c, r * 0.45, r * 0.45);
    // The number of poles has to stay even: the colours alternate by i % 2, and with an odd number
    // the last sector would match the first.
    const int poles = detail ? 8 : 4;
    for (int i = 0; i < poles; ++i) {
        QPainterPath sector;
        sector.moveTo(c);
        sector.arcTo(QRectF(c.x() - r * 0.43, c.y() - r * 0.43, r * 0.86, r * 0.86), 360.0 * i / poles + 10,
                     360.0 / poles);
        sector.closeSubpath();
        p.setBrush(i % 2 ? QColor(44, 92, 150) : QColor(200, 60, 50));
        p.drawPath(sector);
    }
    p.setBrush(QColor(190, 198, 208));
    p.drawEllipse(c, r * 0.2, r * 0.2);
    p.setBrush(QColor(120, 128, 138));
    p.drawEllipse(c, r * 0.09, r * 0.09);
    p.restore();
}

QImage aboutPicture()
{
    // A new QImage has undefined pixels; the gradient below fills every one of them.
    QImage image(535, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(28, 60, 104));
    sky.setColorAt(1, QColor(8, 18, 34));
    p.fillRect(image.rect(), sky);

    // a faint speed trace across the lower part: positioning, acceleration, lock
    QPainterPath trace;
    trace.moveTo(0, 272);
    for (int x = 0; x <= 535; x += 3) {
        const qreal t = x / 535.0;
        // The speed stays 0 up to t = 0.15, then nears 1 exponentially. At t = 0.6 it is 1 -
        // exp(-2.7), about 0.93, which puts the trace about 65 pixels above its base at 272; the
        // ripple starts after that.
        const qreal speed = t < 0.15 ? 0.0 : 1.0 - qExp(-(t - 0.15) * 6.0);
        trace.lineTo(x, 272 - speed * 70 + 3 * qSin(x * 0.35) * (t > 0.6 ? 1 : 0));
    }
    p.setPen(QPen(QColor(96, 200, 120), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    p.setPen(QPen(QColor(44, 92, 150), 1, Qt::DotLine));
    // The dotted lines at 202, 237 and 272 mark full, half and zero speed of the trace, whose
    // height is 70.
    for (int y = 202; y <= 272; y += 35)
        p.drawLine(0, y, 535, y);

    // Drawn after the trace so that it covers it; the motor ends at x = 232, left of the title at
    // 250.
    drawMotor(p, QPointF(128, 142), 104, true);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(62);
    title.setLetterSpacing(QFont::PercentageSpacing, 96);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(250, 50, 285, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Torquell"));

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(15);
    p.setFont(sub);
    p.setPen(QColor(246, 176, 98));
    p.drawText(QRect(254, 128, 280, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("BLDC motor drive tool"));
    p.setPen(QColor(160, 198, 236));
    p.drawText(QRect(254, 150, 280, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("for the T452 drive board"));
    p.setPen(QPen(QColor(246, 176, 98), 2));
    p.drawLine(254, 124, 520, 124);
    // Painting has to end before the finished pixels are read.
    p.end();
    return reduce(image, kAboutPalette);
}

QImage logo()
{
    QImage image(138, 68, QImage::Format_ARGB32);
    image.fill(QColor(236, 240, 245));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // the mark: a stylised rotor, three copper arcs round a blue hub
    const QPointF c(30, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 60, 104));
    p.drawEllipse(c, 22, 22);
    p.setPen(QPen(QColor(214, 122, 52), 5, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree: the arcs start at 90, 210 and 330 degrees and run
    // 80 each. The 40 between them look narrower because of the round caps.
    for (int i = 0; i < 3; ++i)
        p.drawArc(QRectF(c.x() - 15, c.y() - 15, 30, 30), (90 + 120 * i) * 16, 80 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 240, 245));
    p.drawEllipse(c, 5, 5);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(17);
    p.setFont(name);
    p.setPen(QColor(28, 60, 104));
    p.drawText(QRect(57, 14, 81, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Aldrevo"));
    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(9);
    p.setFont(tag);
    p.setPen(QColor(74, 82, 92));
    p.drawText(QRect(59, 38, 79, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("drive systems"));
    p.end();
    return reduce(image, kLogoPalette);
}

QImage icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Half a pixel is left for the outline: at size 32 the radius is 15.5, and half of the
    // one-pixel pen reaches exactly 16.
    drawMotor(p, QPointF(size / 2.0, size / 2.0), size / 2.0 - 0.5, false);
    p.end();
    // Icons keep their transparency: 15 colours plus a transparent entry.
    QList<QRgb> palette = kAboutPalette;
    // Black, the last entry, gives way to the transparent one. The list is a copy, so the About
    // picture's palette keeps its black.
    palette.back() = qRgba(0, 0, 0, 0);
    // The soft edges are blended onto the palette's darkest blue first, since nearest() knows
    // nothing of partly transparent pixels. The temporary painter ends with its statement, so the
    // image can be read at once.
    QImage opaque(size, size, QImage::Format_RGB32);
    opaque.fill(QColor(8, 18, 34));
    QPainter(&opaque).drawImage(0, 0, image);
    // Flat colours read better than dither at icon sizes.
    QImage reduced(size, size, QImage::Format_Indexed8);
    reduced.setColorTable(palette);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb px = opaque.pixel(x, y);
            reduced.setPixel(x, y, uint(nearest(palette, qRed(px), qGreen(px), qBlue(px))));
        }
    // The indexed icon is either opaque or clear at each pixel: an alpha of 127 becomes the
    // transparent entry, 128 keeps its colour. This pass comes last to overwrite the blended
    // colours.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                reduced.setPixel(x, y, palette.size() - 1);
    return reduced;
}

// The desktop's icon (the hicolor theme): the same motor in full colour, smooth edges on a
// transparent ground; the finer drawing from 48 pixels up.
QImage desktopIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The margin grows with the size, as the outline does: 0.5 pixel up to 32, 4 pixels at 256.
    drawMotor(p, QPointF(size / 2.0, size / 2.0), size / 2.0 - qMax(0.5, size / 64.0), size >= 48);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Reports a failed write itself, so callers only pass the result on.
bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Text drawing needs the application object, so it is created before the first picture.
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // The chain stops at the first file that cannot be written, and the program then returns 1.
    // The output folder must already exist, unlike the theme folders below.
    const bool ok = save(aboutPicture(), out.filePath(QStringLiteral("about136.png")))
        && save(logo(), out.filePath(QStringLiteral("logo138.png")))
        && save(icon(32), out.filePath(QStringLiteral("icon128_32.png")))
        && save(icon(16), out.filePath(QStringLiteral("icon128_16.png")));
    if (!ok)
        return 1;
    // With a second folder, the desktop icons too: FOLDER/NxN/apps/com.aldrevo.Torquell.png.
    if (argc > 2) {
        const QDir theme(QString::fromLocal8Bit(argv[2]));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // arg() replaces both %1 marks, so 48 gives 48x48/apps; mkpath also succeeds when the
            // folder is already there.
            const QString folder = QStringLiteral("%1x%1/apps").arg(size);
            if (!theme.mkpath(folder)
                || !save(desktopIcon(size), theme.filePath(folder + QStringLiteral("/com.aldrevo.Torquell.png"))))
                return 1;
        }
    }
    return 0;
}
