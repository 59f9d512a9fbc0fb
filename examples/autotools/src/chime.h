/* The sound the bell makes, rung times. */
const char *chime(int times);
