# Reference values of R's lm for the regression engine tests (regression/tests/rlm_test.cpp).
# Reproduce with:  Rscript r_lm_reference.R > r_lm_reference.txt   (R 4.2.2, car 3.1-1, MASS 7.3-58.2)
# Each case writes its data ("data <name> <values...>", response first) and the figures of lm,
# summary.lm, anova, hatvalues, rstandard; VIF_j = 1/(1 - R^2_j) of the auxiliary regression of
# model-matrix column j on the other columns (with intercept), the model matrix of the inputs
# standardised (see below); PRESS = sum((e/(1-h))^2);
# Cp of the sub-model of the first `sub` terms = SSE_sub / s^2_full - (n - 2 k_sub).
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
# Models without the constant term (the formula's "0 +"): the figures of summary.lm are the
# uncentred ones (R-squared and F about 0, F with p and n - p degrees of freedom), the sequential
# sums of squares are all p rows of anova, and the VIFs come from car::vif, which for a model
# without intercept is the diagonal of the inverse uncentred correlation matrix of the columns;
# Cp and the ridge figures are written for models with the constant only.
suppressMessages(library(car))
case <- function(name, df, formula, sub = NULL) {
  fit <- lm(formula, data = df)
  s <- summary(fit)
  X <- model.matrix(fit)
  y <- model.response(model.frame(fit))
  intercept <- attr(terms(fit), "intercept") == 1
  cat("case", name, "\n")
  cat("n", nrow(X), "\n")
  cat("inputs", length(all.vars(formula)) - 1, "\n")
  emit("data y", y)
  for (v in all.vars(formula)[-1]) emit(paste("data", v), df[[v]])
  emit("coef", coef(fit))
  emit("se", s$coefficients[, 2])
  emit("t", s$coefficients[, 3])
  emit("p", s$coefficients[, 4])
  emit("F", s$fstatistic[1])
  emit("pF", pf(s$fstatistic[1], s$fstatistic[2], s$fstatistic[3], lower.tail = FALSE))
  emit("r2", s$r.squared)
  emit("adjr2", s$adj.r.squared)
  emit("sigma", s$sigma)
  emit("hat", hatvalues(fit))
  emit("rstandard", rstandard(fit))
  emit("press", sum((residuals(fit) / (1 - hatvalues(fit)))^2))
  regressors <- ncol(X) - intercept
  emit("seqss", anova(fit)[["Sum Sq"]][seq_len(regressors)])
  if (intercept) {
    # The factors the regression window reports for a model with the constant: those of the model
    # matrix of the inputs centred on their means and scaled to unit standard deviation, which the
    # units and offsets of the inputs do not change (with linear terms alone, those of X itself).
    sdf <- df
    for (v in all.vars(formula)[-1]) sdf[[v]] <- (df[[v]] - mean(df[[v]])) / sd(df[[v]])
    Xs <- model.matrix(formula, data = sdf)
    emit("vif", sapply(2:ncol(Xs), function(j) 1 / (1 - summary(lm(Xs[, j] ~ Xs[, -c(1, j)]))$r.squared)))
  } else {
    emit("vif", suppressWarnings(vif(fit)))
  }
  dfe <- fit$df.residual
  emit("tcrit", qt(1 - 0.05 / 2, dfe))
  emit("fcrit", qf(1 - 0.05, regressors, dfe))
  if (intercept) {
    subfit <- lm(y ~ X[, 2:sub])
    emit("cpsub", sub)
    emit("cp", sum(residuals(subfit)^2) / s$sigma^2 - (nrow(X) - 2 * sub))
    # Ridge r = 0.5: b = (X'X + rI)^-1 X'y, and sequential sums of the ridge sub-fits of the
    # first k columns: SeqSS_k = SST - sum(SeqSS_2..k-1) - SSE_k. The ridge is MASS::lm.ridge
    # (columns centred and scaled to unit mean square, the intercept free) on the model matrix of
    # the inputs standardised (sdf above); its fit is the same model, whose coefficients in the
    # inputs as given are those of the fitted values: qr.solve(X, fitted).
    r <- 0.5
    ridgefit <- function(k) {
      Zk <- Xs[, 2:k, drop = FALSE]
      # lm.ridge refuses a single regressor (it drops the matrix to a vector): its formula then.
      if (k == 2) {
        z <- Zk[, 1] - mean(Zk[, 1]); s <- sqrt(mean(z^2))
        slope <- sum((z / s) * (y - mean(y))) / (sum((z / s)^2) + r) / s
        return(cbind(1, Zk) %*% c(mean(y) - slope * mean(Zk[, 1]), slope))
      }
      fit <- MASS::lm.ridge(y ~ Zk, lambda = r)
      cbind(1, Zk) %*% coef(fit)
    }
    emit("ridgecoef", qr.solve(X, ridgefit(ncol(X))))
    sse <- sapply(2:ncol(X), function(k) sum((y - ridgefit(k))^2))
    sst <- sum((y - mean(y))^2)
    seq <- numeric(0)
    for (k in seq_along(sse)) seq <- c(seq, sst - sum(seq) - sse[k])
    emit("ridgeseqss", seq)
  }
  cat("end\n")
}
case("mtcars", mtcars, mpg ~ wt + hp + I(wt^2) + wt:hp, 3)
case("swiss", swiss, Fertility ~ Agriculture + Examination + Education + Catholic + Infant.Mortality, 4)
case("stackloss", stackloss, stack.loss ~ Air.Flow + Water.Temp + Acid.Conc., 2)
# Two regressors that differ only by a small wobble around x2 = 2 x1: their uncentred VIF is
# about 2.8e8 (centring would not show it: the model has no constant).
wobble <- c(0.013, -0.021, 0.008, 0.017, -0.011, 0.002, -0.019, 0.015, -0.004, 0.009, -0.012, 0.006)
set.seed(3)
collinear <- data.frame(x1 = 100 + 1:12)
collinear$x2 <- 2 * collinear$x1 + wobble
collinear$y <- 3 * collinear$x1 - 1.2 * collinear$x2 + rnorm(12)
case("collinear0", collinear, y ~ 0 + x1 + x2)
case("cars0", cars, dist ~ 0 + speed + I(speed^2))
case("stackloss0", stackloss, stack.loss ~ 0 + Air.Flow + Water.Temp + Acid.Conc.)
# A thousand observations, more than one block of the rows that the fit takes at a time, with a
# regressor whose mean is five of its standard deviations and a product term whose column has a
# mean far from 0 (their centred sums of squares are merged over the blocks).
set.seed(11)
blocks <- data.frame(x1 = rnorm(1000), x2 = 5 + rnorm(1000), x3 = runif(1000, 0, 4))
blocks$y <- with(blocks, 2 + 1.5 * x1 - 0.7 * x2 + 0.3 * x3 + 0.2 * x1^2 + 0.1 * x1 * x2 - 0.05 * x2 * x3 +
                   rnorm(1000, 0, 0.5))
case("blocks", blocks, y ~ x1 + x2 + x3 + I(x1^2) + x1:x2 + x2:x3, 4)
