// The button gallery as a program of its own.
#include "demo/GalleryForm.h"

int main() {
  TGalleryForm* Gallery = nullptr;
  Application->Initialize();
  Application->CreateForm(Gallery);
  Application->Run();
  return 0;
}
