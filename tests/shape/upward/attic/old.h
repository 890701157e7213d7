// A folder that stands on no floor.
