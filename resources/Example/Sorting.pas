{<-R->True</-R->}
unit Sorting;

{ Sorting routines of the sample project: a quick sort over an array of
  integers, with its partition step. }

interface

procedure QuickSort(var A: array of Integer; Lo, Hi: Integer);

implementation

{<-M-><-C->Partition step</-C-><-T->Algorithms\Sorting\</-T-><-H->Moves every item smaller than the pivot to its left.</-H-></-M->}
function Partition(var A: array of Integer; Lo, Hi: Integer): Integer;
var
  Pivot, I, J, T: Integer;
begin
  Pivot := A[Hi];
  I := Lo - 1;
  for J := Lo to Hi - 1 do
    if A[J] < Pivot then
    begin
      Inc(I);
      T := A[I]; A[I] := A[J]; A[J] := T;
    end;
  T := A[I + 1]; A[I + 1] := A[Hi]; A[Hi] := T;
  Result := I + 1;
end;

{<-M-><-C->-Quick sort</-C-><-T->Algorithms\Sorting\</-T-><-H->Recursive quick sort; the favourite entry point of the unit._13_10Call it with Lo = 0 and Hi = High(A).</-H-></-M->}
procedure QuickSort(var A: array of Integer; Lo, Hi: Integer);
var
  P: Integer;
begin
  if Lo < Hi then
  begin
    P := Partition(A, Lo, Hi);
    QuickSort(A, Lo, P - 1);
    QuickSort(A, P + 1, Hi);
  end;
end;

end.
