/* The C adapter over mGBA. */
typedef int quilm_core_adapter_placeholder;
