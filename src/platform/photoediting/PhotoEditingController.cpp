#include "platform/photoediting/PhotoEditingController.h"
