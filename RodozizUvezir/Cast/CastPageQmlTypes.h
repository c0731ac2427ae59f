#pragma once

// The onboarding cast page's types, under the module's name:
// CastPageController, CastCardModel and CastHello.
void registerCastPageQmlTypes();
