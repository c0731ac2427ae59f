#pragma once

#include <QtQuick3D/QQuick3DGeometry>

// The brand mark's wire shell: a latitude/longitude sphere drawn as line
// segments, because Qt Quick 3D has no wireframe fill mode. `segments` is the
// number of meridians; half as many bands run from pole to pole.
class DazerorWireSphereGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)
public:
    explicit DazerorWireSphereGeometry(QQuick3DObject *parent = nullptr);

    float radius() const { return m_radius; }
    void setRadius(float radius);
    int segments() const { return m_segments; }
    // Fewer than 4 segments cannot enclose anything and is raised to 4.
    void setSegments(int segments);
    int lineCount() const { return m_lineCount; }

    // Line end points, two per segment, for the given shape.
    static QList<QVector3D> linePoints(float radius, int segments);

signals:
    void radiusChanged();
    void segmentsChanged();
    void lineCountChanged();

private:
    void rebuild();

    float m_radius = 1.005f;
    int m_segments = 18;
    int m_lineCount = 0;
};
