/* Routines of the demo order database: a stock check with a loop and a
   WHEN handler, a recursive total, and a trigger that numbers new orders. */

SET TERM ^ ;

CREATE EXCEPTION out_of_stock 'Not enough stock for this order line.' ^

CREATE PROCEDURE check_stock (item_id INTEGER, wanted NUMERIC(15, 2))
RETURNS (available NUMERIC(15, 2), status VARCHAR(20))
AS
  DECLARE VARIABLE reserved NUMERIC(15, 2) = 0;
  DECLARE VARIABLE note VARCHAR(40);
BEGIN
  note = 'item ' || :item_id || ' isn''t reserved';
  SELECT s.on_hand - s.reserved, s.reserved
    FROM stock s
   WHERE s.item_id = :item_id
    INTO :available, :reserved;
  IF (available IS NULL) THEN
    EXCEPTION out_of_stock;
  WHILE (wanted > available AND reserved > 0) DO
  BEGIN
    reserved = reserved - 1;   -- release one reserved unit
    available = available + 1;
  END
  status = CASE WHEN wanted <= available THEN 'OK' ELSE 'SHORT' END;
  SUSPEND;
  WHEN EXCEPTION out_of_stock DO
  BEGIN
    status = 'UNKNOWN ITEM';
    available = -1.5e0;
    SUSPEND;
  END
  WHEN SQLCODE -803, GDSCODE lock_conflict DO
    status = 'BUSY';
END ^

CREATE PROCEDURE order_total (order_id INTEGER, depth SMALLINT = 0)
RETURNS (total NUMERIC(18, 4))
AS
  DECLARE VARIABLE child_id INTEGER;
  DECLARE VARIABLE child_total NUMERIC(18, 4);
BEGIN
  SELECT COALESCE(SUM(l.quantity * l.price), 0) FROM order_line l
   WHERE l.order_id = :order_id INTO :total;
  FOR SELECT o.id FROM orders o WHERE o.parent_id = :order_id INTO :child_id DO
  BEGIN
    EXECUTE PROCEDURE order_total :child_id, :depth + 1 RETURNING_VALUES :child_total;
    total = total + child_total;
  END
END ^

CREATE TRIGGER orders_bi FOR orders
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.id IS NULL) THEN
    NEW.id = GEN_ID(orders_seq, 1);
  NEW."Created At" = CURRENT_TIMESTAMP;
  POST_EVENT 'new_order';
END ^

SET TERM ; ^
