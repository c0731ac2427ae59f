#pragma once

#include <QObject>

// The cast's springs, given as the design gives them (the time one swing
// takes, in seconds, and how much of the critical damping they have), turned
// into Qt Quick's SpringAnimation values: a stiffness and a damping applied
// once per 16 ms step to a mass of 1.
//   spring  = (2π / response)² × 0.016
//   damping = 4π × fraction / response × 0.016
// So 0.25 s at 0.55 gives 10.1 and 0.44, the studio's press feel.
namespace CastSpring {

inline constexpr double stepSeconds = 0.016;

struct Values
{
    double spring = 0;
    double damping = 0;
};

Values fromResponse(double response, double dampingFraction);

// The same for QML: CastSpring.spring(0.18, 0.55), CastSpring.damping(0.18, 0.55).
class QmlForm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE double spring(double response, double dampingFraction) const;
    Q_INVOKABLE double damping(double response, double dampingFraction) const;
};

} // namespace CastSpring
