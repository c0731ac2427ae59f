/*
 * Builds a wire sphere for Qt Quick 3D as line end points, packed into a buffer of float
 * positions. Each change of radius or segments rebuilds the whole buffer, then updates lineCount
 * and signals only when the count changed.
 */
#include "DazerorWireSphereGeometry.h"

#include <QVector3D>

#include <cmath>
#include <numbers>

namespace {

constexpr int minimumSegments = 4;

QVector3D pointOnSphere(float radius, int band, int bands, int meridian, int meridians)
{
    // The polar angle runs from 0 at the +Y pole to pi at the -Y pole.
    const double polar = std::numbers::pi * band / bands;
    const double azimuth = 2.0 * std::numbers::pi * meridian / meridians;
    return QVector3D(float(radius * std::sin(polar) * std::cos(azimuth)),
                     float(radius * std::cos(polar)),
                     float(radius * std::sin(polar) * std::sin(azimuth)));
}

} // namespace

DazerorWireSphereGeometry::DazerorWireSphereGeometry(QQuick3DObject *parent)
    : QQuick3DGeometry(parent)
{
    // Building here sets lineCount for the defaults at once: 306 lines for 18 segments.
    rebuild();
}

void DazerorWireSphereGeometry::setRadius(float radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    rebuild();
    emit radiusChanged();
}

void DazerorWireSphereGeometry::setSegments(int segments)
{
    // Clamping before the comparison makes setting 2 while already at 4 a no-op.
    segments = std::max(segments, minimumSegments);
    if (segments == m_segments)
        return;
    m_segments = segments;
    rebuild();
    emit segmentsChanged();
}

QList<QVector3D> DazerorWireSphereGeometry::linePoints(float radius, int segments)
{
    const int meridians = std::max(segments, minimumSegments);
    // 18 meridians give 9 bands: per meridian, 9 meridian pieces and 8 parallel pieces, so 17 x 18
    // = 306 lines. An odd count rounds down: 5 gives 2 bands.
    const int bands = meridians / 2;
    QList<QVector3D> points;
    for (int meridian = 0; meridian < meridians; ++meridian) {
        for (int band = 0; band < bands; ++band) {
            // Along the meridian, pole to pole.
            points << pointOnSphere(radius, band, bands, meridian, meridians)
                   << pointOnSphere(radius, band + 1, bands, meridian, meridians);
            // Around the parallel; the poles are points, not circles.
            if (band > 0)
                points << pointOnSphere(radius, band, bands, meridian, meridians)
                       << pointOnSphere(radius, band, bands, meridian + 1, meridians);
        }
    }
    return points;
}

void DazerorWireSphereGeometry::rebuild()
{
    const QList<QVector3D> points = linePoints(m_radius, m_segments);
    QByteArray vertices(points.size() * 3 * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<float *>(vertices.data());
    for (const QVector3D &point : points) {
        *out++ = point.x();
        *out++ = point.y();
        *out++ = point.z();
    }

    // clear() drops the old attributes, so re-adding the position attribute does not stack them.
    clear();
    setStride(3 * sizeof(float));
    setPrimitiveType(PrimitiveType::Lines);
    addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
    setVertexData(vertices);
    // The bounds are the cube that just encloses the sphere.
    setBounds(QVector3D(-m_radius, -m_radius, -m_radius), QVector3D(m_radius, m_radius, m_radius));
    update();

    const int lines = int(points.size() / 2);
    if (lines != m_lineCount) {
        m_lineCount = lines;
        emit lineCountChanged();
    }
}
