# Files of this folder, added to the core (no widgets) or widgets library.
