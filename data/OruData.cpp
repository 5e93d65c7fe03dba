// Placeholder so the library has a source until the records land.
