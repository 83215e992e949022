/*
 * Builds a fixed-size dialog that shows skin buttons and edits side by side in their different
 * states. The constructor first creates the control engine and draws the shared glyph, because the
 * rows of controls that follow use both. AddButton and AddEdit create each control, attach the
 * engine and place it, and the constructor then sets what makes that control different. The
 * controls are kept in member arrays, by column or by named index.
 */
#include "demo/GalleryForm.h"

#include "platform/StdCtrls.h"

namespace {

// A 16 x 16 glyph drawn in code: a green disc with a white tick on a magenta key colour.
void DrawGlyph(TBitmap* Glyph) {
  Glyph->SetSize(16, 16);
  TCanvas* C = Glyph->Canvas();
  C->Brush()->SetColor(clFuchsia);
  C->FillRect({0, 0, 16, 16});
  C->Brush()->SetColor(RGB(30, 150, 60));
  // Pixel centres are measured from (7.5, 7.5), the middle of the 16 x 16 square. The limit 56 is
  // just under 7.5 squared (56.25), so the outermost rows and columns stay magenta.
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      if ((X - 7.5) * (X - 7.5) + (Y - 7.5) * (Y - 7.5) <= 56) C->FillRect({X, Y, X + 1, Y + 1});
  // The tick is drawn twice, the second time one pixel lower, to make it thicker.
  C->Pen()->SetColor(clWhite);
  C->MoveTo(4, 8);
  C->LineTo(7, 11);
  C->LineTo(12, 5);
  C->MoveTo(4, 9);
  C->LineTo(7, 12);
  C->LineTo(12, 6);
  // Must be the colour of the background fill above, or the corners around the disc would show.
  Glyph->SetTransparentColor(clFuchsia);
}

}  // namespace

TGalleryForm::TGalleryForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Skin Gallery");
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(424);
  SetClientHeight(288);
  Engine = new TKyControlEngine(this);
  Engine->SetTagretControl(this);
  DrawGlyph(FGlyph.Bitmap());

  const char16_t* States[] = {u"Normal", u"Hot", u"Pressed", u"Disabled"};
  for (int I = 0; I < 4; ++I)
    StateButtons[I] = AddButton(States[I], Bounds(16 + I * 100, 16, 90, 25));
  StateButtons[3]->SetEnabled(false);

  const char16_t* Layouts[] = {u"Left", u"Right", u"Top", u"Bottom"};
  for (int Row = 0; Row < 2; ++Row) {
    for (int I = 0; I < 4; ++I) {
      TKySkinButton* Button = AddButton(Layouts[I], Bounds(16 + I * 100, 56 + Row * 66, 90, 56));
      Button->SetGlphy(&FGlyph);
      Button->SetGlyLayout(static_cast<TKyLayout>(I));
      Button->SetEnabled(Row == 0);
      LayoutButtons[Row][I] = Button;
    }
  }

  Edits[EditPlain] = AddEdit<TKyCustomEdit>(u"Plain text, \u59d3\u540d", Bounds(16, 196, 124, 21));
  Edits[EditSelected] = AddEdit<TKyCustomEdit>(u"Selected text", Bounds(150, 196, 124, 21));
  // The selection comes after AddEdit has set the text; 8 characters from 0 cover "Selected".
  Edits[EditSelected]->SetSelStart(0);
  Edits[EditSelected]->SetSelLength(8);
  const String Long = u"A line too long for its box, scrolled to its end";
  Edits[EditScrolled] = AddEdit<TKyCustomEdit>(Long, Bounds(284, 196, 124, 21));
  Edits[EditScrolled]->SetSelStart(static_cast<int32_t>(Long.size()));
  Edits[EditPassword] = AddEdit<TKyCustomEdit>(u"secret", Bounds(16, 226, 124, 21));
  Edits[EditPassword]->SetPassWordChar(u'*');
  Edits[EditReadOnly] = AddEdit<TKyCustomEdit>(u"Read-only", Bounds(150, 226, 124, 21));
  Edits[EditReadOnly]->SetReadOnly(true);

  KyEdits[KyEditPlain] = AddEdit<TKyEdit>(u"TKyEdit", Bounds(16, 256, 124, 21));
  KyEdits[KyEditDisabled] = AddEdit<TKyEdit>(u"Disabled", Bounds(150, 256, 124, 21));
  KyEdits[KyEditDisabled]->SetEnabled(false);
  KyEdits[KyEditReadOnly] = AddEdit<TKyEdit>(u"Read-only", Bounds(284, 256, 124, 21));
  KyEdits[KyEditReadOnly]->SetReadOnly(true);
}

// EditClass needs a constructor taking the form, and the three setters called here.
template <class EditClass>
EditClass* TGalleryForm::AddEdit(const String& Text, TRect Area) {
  auto* Edit = new EditClass(this);
  Edit->SetControlEngine(Engine);
  Edit->SetBounds(Area.Left, Area.Top, Area.Width(), Area.Height());
  Edit->SetText(Text);
  return Edit;
}

TKySkinButton* TGalleryForm::AddButton(const String& Caption, TRect Area) {
  auto* Button = new TKySkinButton(this);
  Button->SetControlEngine(Engine);
  Button->SetBounds(Area.Left, Area.Top, Area.Width(), Area.Height());
  Button->SetCaption(Caption);
  Button->ActiveFont()->SetColor(RGB(0, 84, 153));
  return Button;
}
