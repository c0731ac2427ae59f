#pragma once

class DesignCritic;
class DesignProjectViewModel;
class DesignSessionRecorder;
class DesignToolbarState;
class ProjectStore;
class VariantsService;

// Tells the session recorder what happens in the open design session, as it
// happens: each text and colour edit made on the canvas, each comment saved,
// the Reviewer's finding count after each audit that succeeded, the variants
// as they arrive and the one picked, and the brief as it is stored. The links
// go with the recorder; any partner may be missing.
namespace DesignSessionFeeds {

void link(DesignSessionRecorder *recorder, DesignToolbarState *toolbar, ProjectStore *store, DesignCritic *critic,
          VariantsService *variants, DesignProjectViewModel *project);

} // namespace DesignSessionFeeds
