// The universes and channels a patch, a test or a packet may address: the core's limits.
export const FIRST_UNIVERSE = 1;
export const LAST_UNIVERSE = 63999;
export const FIRST_CHANNEL = 1;
export const CHANNELS_PER_UNIVERSE = 512;
