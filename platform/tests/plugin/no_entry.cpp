// A loadable library that exports none of the component entry points.
int NoEntryPointsHere() { return 0; }
