#pragma once

// The annotation layer's controller and the note record, for the views.
void registerFeedbackQmlTypes();
